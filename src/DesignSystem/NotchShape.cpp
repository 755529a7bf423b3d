#include "DesignSystem/NotchShape.h"

#include <algorithm>

QPainterPath NotchShape::path(const QRectF &rect) const
{
    const qreal x = rect.x();
    const qreal y = rect.y();
    const qreal w = rect.width();
    const qreal h = rect.height();
    const qreal t = topRadius;
    const qreal b = std::min(bottomRadius, h / 2);

    QPainterPath p;
    p.moveTo(x, y);
    p.quadTo(x + t, y, x + t, y + t);
    p.lineTo(x + t, y + h - b);
    p.quadTo(x + t, y + h, x + t + b, y + h);
    p.lineTo(x + w - t - b, y + h);
    p.quadTo(x + w - t, y + h, x + w - t, y + h - b);
    p.lineTo(x + w - t, y + t);
    p.quadTo(x + w - t, y, x + w, y);
    p.closeSubpath();
    return p;
}
