#include "DesignSystem/ProgressRing.h"

#include "DesignSystem/Tokens.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

ProgressRing::ProgressRing(double progress, qreal lineWidth, QColor color, QWidget *parent)
    : QWidget(parent)
    , m_progress(progress)
    , m_lineWidth(lineWidth)
    , m_color(std::move(color))
{
    setAttribute(Qt::WA_TranslucentBackground);
}

double ProgressRing::drawnFraction(double progress)
{
    if (std::isnan(progress))
        return 0;
    return std::clamp(progress, 0.0, 1.0);
}

int ProgressRing::circleSteps() const
{
    const qreal diameter = std::min(width(), height()) - m_lineWidth;
    const qreal circumference = M_PI * std::max<qreal>(diameter, 0) * devicePixelRatioF();
    return std::max(1, int(std::ceil(4 * circumference)));
}

int ProgressRing::arcStep(double progress) const
{
    const double fraction = drawnFraction(progress);
    if (fraction <= 0)
        return 0;
    const int steps = circleSteps();
    if (fraction >= 1)
        return steps;
    // Any progress shows some arc, and only a whole one a full circle.
    return std::clamp(int(std::lround(fraction * steps)), 1, std::max(1, steps - 1));
}

void ProgressRing::setProgress(double progress)
{
    if (progress == m_progress)
        return;
    const bool moves = arcStep(progress) != arcStep(m_progress);
    m_progress = progress;
    if (moves)
        update();
}

void ProgressRing::setLineWidth(qreal lineWidth)
{
    if (lineWidth == m_lineWidth)
        return;
    m_lineWidth = lineWidth;
    update();
}

void ProgressRing::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize ProgressRing::sizeHint() const
{
    return {24, 24};
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    const qreal inset = m_lineWidth / 2;
    const QRectF circle((width() - side) / 2 + inset, (height() - side) / 2 + inset, side - m_lineWidth,
                        side - m_lineWidth);
    if (circle.width() <= 0)
        return;

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(NotchColor::track, m_lineWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(circle);

    const int step = arcStep(m_progress);
    if (step <= 0)
        return;
    p.setPen(QPen(m_color, m_lineWidth, Qt::SolidLine, Qt::RoundCap));
    const int steps = circleSteps();
    if (step >= steps) {
        p.drawEllipse(circle);
        return;
    }
    const double fraction = double(step) / steps;
    // Qt angles run counter-clockwise from three o'clock in 1/16 degree: start at twelve, go clockwise.
    p.drawArc(circle, 90 * 16, -int(std::lround(fraction * 360 * 16)));
}
