#include "TimerFeature/TimerClockFace.h"

#include "DesignSystem/Tokens.h"
#include "DesignSystem/TabularText.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

TimerClockFace::TimerClockFace(std::function<QString()> text, std::function<void()> onClick, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_onClick(std::move(onClick))
    , m_color(NotchColor::primary)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(clockFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_width = sizeHint().width();
}

QFont TimerClockFace::clockFont()
{
    return NotchFont::system(68, QFont::Light);
}

void TimerClockFace::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TimerClockFace::refresh()
{
    const int w = sizeHint().width();
    if (w != m_width) {
        m_width = w;
        updateGeometry();
    }
    update();
}

QSize TimerClockFace::sizeHint() const
{
    return {int(std::ceil(TabularText::width(font(), text()))), height};
}

void TimerClockFace::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(m_color);
    const QFontMetricsF fm(font());
    const qreal baseline = (QWidget::height() - fm.height()) / 2 + fm.ascent();
    TabularText::draw(p, font(), QPointF(0, baseline), text());
}

void TimerClockFace::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void TimerClockFace::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onClick)
        m_onClick();
    event->accept();
}
