#include "DesignSystem/PillButton.h"

#include "DesignSystem/Tokens.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr int padX = 12;
constexpr int padY = 6;

QPainterPath capsule(const QRectF &r)
{
    QPainterPath path;
    const qreal radius = std::min(r.width(), r.height()) / 2;
    path.addRoundedRect(r, radius, radius);
    return path;
}
}

PillButton::PillButton(QString title, bool isSelected, std::optional<QColor> tint, std::function<void()> action,
                       QWidget *parent)
    : QAbstractButton(parent)
    , m_title(std::move(title))
    , m_selected(isSelected)
    , m_tint(std::move(tint))
    , m_action(std::move(action))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(NotchFont::system(13, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(m_title);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void PillButton::setTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

void PillButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void PillButton::setTint(std::optional<QColor> tint)
{
    if (tint == m_tint)
        return;
    m_tint = std::move(tint);
    update();
}

QColor PillButton::textColor() const
{
    if (m_tint)
        return *m_tint;
    return m_selected ? QColor(Qt::black) : NotchColor::primary;
}

QColor PillButton::fillColor() const
{
    if (m_tint) {
        QColor c = *m_tint;
        c.setAlphaF(c.alphaF() * 0.24f);
        return c;
    }
    return m_selected ? NotchColor::primary : NotchColor::pillFill;
}

QSize PillButton::sizeHint() const
{
    // Rounded up from the fractional advance, so a pill at its size hint never elides its title
    // on a display scaled differently from the one the hint was measured on.
    const QFontMetricsF fm(font());
    return {int(std::ceil(fm.horizontalAdvance(m_title))) + 1 + 2 * padX, int(std::ceil(fm.height())) + 2 * padY};
}

QSize PillButton::minimumSizeHint() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(QStringLiteral("…")) + 2 * padX, fm.height() + 2 * padY};
}

void PillButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF bounds(rect());
    p.fillPath(capsule(bounds), fillColor());

    p.setFont(font());
    p.setPen(textColor());
    const QRect textRect = rect().adjusted(padX, padY, -padX, -padY);
    const QString shown = width() >= sizeHint().width()
        ? m_title
        : QFontMetricsF(font()).elidedText(m_title, Qt::ElideRight, textRect.width());
    p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

bool PillButton::hitButton(const QPoint &pos) const
{
    return capsule(QRectF(rect())).contains(QPointF(pos) + QPointF(0.5, 0.5));
}
