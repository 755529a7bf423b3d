#include "DesignSystem/IconButton.h"

#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"

#include <QPainter>

namespace {
constexpr int boxSize = 28;
constexpr int symbolPixels = 16;
constexpr int imageSize = 17;
}

IconButton::IconButton(QString systemName, QString help, bool isSelected, std::function<void()> action,
                       QWidget *parent)
    : QAbstractButton(parent)
    , m_systemName(std::move(systemName))
    , m_selected(isSelected)
    , m_action(std::move(action))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(boxSize, boxSize);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setHelp(help);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void IconButton::setSystemName(const QString &name)
{
    if (name == m_systemName)
        return;
    m_systemName = name;
    update();
}

void IconButton::setHelp(const QString &help)
{
    setToolTip(help);
    setAccessibleName(help);
}

void IconButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

QColor IconButton::foreground() const
{
    return m_selected ? NotchColor::primary : NotchColor::secondary;
}

QRectF IconButton::iconRect() const
{
    const int side = Symbols::isImageName(m_systemName) ? imageSize : symbolPixels;
    return {(width() - side) / 2.0, (height() - side) / 2.0, qreal(side), qreal(side)};
}

QSize IconButton::sizeHint() const
{
    return {boxSize, boxSize};
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A symbol glyph needs its whole box to centre on; an image is stretched to its 17 × 17 frame.
    const QRectF target = Symbols::isImageName(m_systemName) ? iconRect() : QRectF(rect());
    Symbols::paint(p, target, m_systemName, symbolPixels, foreground());
}

bool IconButton::hitButton(const QPoint &pos) const
{
    const QPointF centre(width() / 2.0, height() / 2.0);
    const qreal radius = std::min(width(), height()) / 2.0;
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - centre;
    return d.x() * d.x() + d.y() * d.y() <= radius * radius;
}
