#include "DesignSystem/TabularText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace {
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

qreal digitCell(const QFontMetricsF &fm)
{
    qreal cell = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        cell = std::max(cell, fm.horizontalAdvance(QChar(d)));
    return cell;
}
}

namespace TabularText {

qreal width(const QFont &font, const QString &text)
{
    const QFontMetricsF fm(font);
    const qreal cell = digitCell(fm);
    qreal w = 0;
    for (QChar c : text)
        w += isDigit(c) ? cell : fm.horizontalAdvance(c);
    return w;
}

void draw(QPainter &painter, const QFont &font, const QPointF &origin, const QString &text)
{
    const QFontMetricsF fm(font);
    const qreal cell = digitCell(fm);
    painter.setFont(font);
    qreal x = origin.x();
    for (QChar c : text) {
        const qreal advance = fm.horizontalAdvance(c);
        if (isDigit(c)) {
            painter.drawText(QPointF(x + (cell - advance) / 2, origin.y()), QString(c));
            x += cell;
        } else {
            painter.drawText(QPointF(x, origin.y()), QString(c));
            x += advance;
        }
    }
}

void draw(QPainter &painter, const QFont &font, const QRectF &box, Qt::Alignment alignment, const QString &text)
{
    const QFontMetricsF fm(font);
    const qreal w = width(font, text);
    qreal x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - w;
    else if (alignment & Qt::AlignHCenter)
        x = box.left() + (box.width() - w) / 2;
    const qreal baseline = box.top() + (box.height() - fm.height()) / 2 + fm.ascent();
    draw(painter, font, QPointF(x, baseline), text);
}

} // namespace TabularText
