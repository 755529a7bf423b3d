#include "DesignSystem/ProgressRing.h"

#include "DesignSystem/Tokens.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Qt's raster engine hands a fill of 96 or more spans (runs of pixels of one coverage) to the
// global thread pool, which starts threads for it that end again at the pool's expiry. An
// antialiased ring of a dozen device pixels already makes that many, since nearly every pixel
// of its edges has a coverage of its own. A row of a band holds at most one span per pixel.
constexpr int spansPerBand = 95;

// Calls `draw` once for each band of device rows of `area`, clipped to it, with bands so thin
// that no fill in them reaches the pool: the ring paints on this thread alone, with the same
// pixels as in one pass (the clip only selects rows of the same rasterisation). An area too wide
// for that, or a painter that rotates, paints in one pass.
template<typename Draw>
void drawInBands(QPainter &p, const QRectF &area, const Draw &draw)
{
    const QTransform toDevice = p.deviceTransform();
    const QRect device = toDevice.mapRect(area).toAlignedRect();
    const int rows = device.width() > 0 ? spansPerBand / device.width() : 0;
    if (toDevice.type() > QTransform::TxScale || rows < 1 || device.height() <= rows) {
        draw();
        return;
    }
    const QTransform toLogical = toDevice.inverted();
    for (int top = device.top(); top <= device.bottom(); top += rows) {
        p.save();
        p.setClipRect(toLogical.mapRect(QRectF(device.left(), top, device.width(), rows)), Qt::IntersectClip);
        draw();
        p.restore();
    }
}

} // namespace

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
    const qreal side = std::min(width(), height());
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    const qreal inset = m_lineWidth / 2;
    const QRectF circle = box.adjusted(inset, inset, -inset, -inset);
    if (circle.width() <= 0)
        return;

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    const QPen track(NotchColor::track, m_lineWidth, Qt::SolidLine, Qt::FlatCap);
    const QPen arc(m_color, m_lineWidth, Qt::SolidLine, Qt::RoundCap);
    const int step = arcStep(m_progress);
    const int steps = circleSteps();
    // Qt angles run counter-clockwise from three o'clock in 1/16 degree: start at twelve, go clockwise.
    const int span = -int(std::lround(double(step) / steps * 360 * 16));
    // The strokes stay inside the box: the circle is inset by half the line width.
    drawInBands(p, box, [&] {
        p.setPen(track);
        p.drawEllipse(circle);
        if (step <= 0)
            return;
        p.setPen(arc);
        if (step >= steps)
            p.drawEllipse(circle);
        else
            p.drawArc(circle, 90 * 16, span);
    });
}
