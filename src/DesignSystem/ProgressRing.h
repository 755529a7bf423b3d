#pragma once

#include <QColor>
#include <QWidget>

// A circular progress indicator: a track circle in NotchColor::track and, over it, an arc from
// twelve o'clock clockwise over the fraction done, in `color` with round caps. Both rings have
// width `lineWidth`. The ring is the largest circle that fits the widget, inset by half the
// line width so the strokes stay inside it.
//
// Progress outside 0…1 is clamped when drawn (not a number counts as 0); 0 or less draws no
// arc, 1 or more the full circle. The ring does not animate by itself.
//
// The arc's end is drawn in steps of a quarter of a device pixel along the ring, and a new
// progress repaints the ring only when it moves the end to another step: a small ring that
// follows a clock once a second (a stopwatch fills 1/3600 of the circle a second) moves its
// arc by a fraction of a pixel most seconds, which no one can see.
//
// A ring up to 95 device pixels across paints on the painting thread alone: none of its fills
// goes to Qt's thread pool, so a repaint starts no thread.
class ProgressRing : public QWidget
{
    Q_OBJECT
public:
    ProgressRing(double progress, qreal lineWidth, QColor color, QWidget *parent = nullptr);

    double progress() const { return m_progress; }
    void setProgress(double progress);
    qreal lineWidth() const { return m_lineWidth; }
    void setLineWidth(qreal lineWidth);
    const QColor &color() const { return m_color; }
    void setColor(const QColor &color);

    // The fraction of the circle the arc covers: progress limited to 0…1.
    static double drawnFraction(double progress);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // The step of the circle the arc ends at for `progress`, and the steps of a whole circle.
    int arcStep(double progress) const;
    int circleSteps() const;

    double m_progress;
    qreal m_lineWidth;
    QColor m_color;
};
