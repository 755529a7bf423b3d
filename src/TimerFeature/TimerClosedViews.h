#pragma once

#include "Domain/SessionValues.h"

#include <QWidget>

class ProgressRing;
class SessionTimeline;

// The running session in the closed notch's wings: a small ring on the left and the clock time
// on the right. Each reads the session service itself, hides itself while no session runs (so
// it takes no room in its wing) and redraws on the shared timeline while it is shown. A paused
// session stands still and is not marked otherwise.

// The left wing: a 16 × 16 ProgressRing (line 2.5, accent) centred in the view. A planned
// session's ring is full at its start and empties as the plan is used; a stopwatch's ring fills
// over each hour and starts empty again at every full hour.
class TimerClosedRing : public QWidget
{
    Q_OBJECT
public:
    explicit TimerClosedRing(SessionTimeline &timeline, QWidget *parent = nullptr);
    ~TimerClosedRing() override;

    // The ring's fraction for `record` at `now`.
    static double fraction(const SessionRecord &record, const QDateTime &now);

    ProgressRing *ring() const { return m_ring; }
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void followState();
    void refresh();

    SessionTimeline &m_timeline;
    ProgressRing *m_ring;
};

// The right wing: the remaining time of a planned session, else the elapsed time, as the
// design system's clockText (rounded up to the whole second), in Inter 13 semibold in the
// accent colour with digits in fixed cells, centred on one line and shrunk down to 0.7 of its
// size when the wing is too narrow.
class TimerClosedTime : public QWidget
{
    Q_OBJECT
public:
    explicit TimerClosedTime(SessionTimeline &timeline, QWidget *parent = nullptr);
    ~TimerClosedTime() override;

    // The seconds shown for `record` at `now`: remaining with a plan, else elapsed.
    static double value(const SessionRecord &record, const QDateTime &now);

    // The text shown now; empty while no session runs.
    QString text() const;
    // The font the text is drawn in at the view's current width.
    QFont fittedFont() const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void followState();

    SessionTimeline &m_timeline;
};
