#include "TimerFeature/AccentPill.h"

#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int symbolSize = 9;
constexpr qreal gap = 5;
constexpr qreal padX = 10;

QPainterPath capsule(const QRectF &r)
{
    QPainterPath path;
    const qreal radius = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}
}

AccentPill::AccentPill(QString title, std::optional<QString> symbol, qreal height, std::function<void()> action,
                       QWidget *parent)
    : QAbstractButton(parent)
    , m_title(std::move(title))
    , m_symbol(std::move(symbol))
    , m_height(height)
    , m_action(std::move(action))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(NotchFont::system(12, QFont::DemiBold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(m_title);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

qreal AccentPill::contentWidth() const
{
    qreal w = QFontMetricsF(font()).horizontalAdvance(m_title);
    if (m_symbol)
        w += symbolSize + gap;
    return w;
}

QSize AccentPill::sizeHint() const
{
    return {int(std::ceil(contentWidth() + 2 * padX)), int(std::ceil(m_height))};
}

void AccentPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    QColor fill = NotchColor::accent;
    fill.setAlphaF(0.24f);
    p.fillPath(capsule(QRectF(rect())), fill);

    const QFontMetricsF fm(font());
    qreal x = (width() - contentWidth()) / 2;
    if (m_symbol) {
        Symbols::paint(p, QRectF(x, 0, symbolSize, height()), *m_symbol, symbolSize, NotchColor::accent);
        x += symbolSize + gap;
    }
    p.setFont(font());
    p.setPen(NotchColor::accent);
    p.drawText(QRectF(x, 0, fm.horizontalAdvance(m_title) + 1, height()), Qt::AlignVCenter | Qt::AlignLeft
                   | Qt::TextSingleLine, m_title);
}

bool AccentPill::hitButton(const QPoint &pos) const
{
    return capsule(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}
