#pragma once

#include "DesignSystem/Motion.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <vector>

class QScreen;
class SpringAnimator;

// The display's frame pulse. Animators attach while they move and detach when they settle; the
// ticker runs its timer only while at least one animator is attached, so nothing ticks while
// nothing moves. It runs at the display's refresh rate while any attached animator wants every
// frame, and slower while all of them are content with fewer (see
// SpringAnimator::setFrameInterval), so a small, slow animation does not cost a full frame rate.
//
// The production ticker fires a precise QTimer at the refresh rate of a screen (the primary
// screen unless another is set); time is a monotonic clock in seconds. Tests derive from it and
// step frames by hand (see tests/Support/ManualFrameTicker.h). The ticker must outlive the
// animators that use it.
class FrameTicker : public QObject
{
    Q_OBJECT
public:
    explicit FrameTicker(QObject *parent = nullptr);
    ~FrameTicker() override;

    // Follows `screen`'s refresh rate (60 Hz when none or unknown).
    void setScreen(QScreen *screen);

    // Monotonic time in seconds.
    virtual double now() const;
    // Seconds between two frames now: the display's refresh interval while an attached animator
    // wants every frame or none is attached, else the shortest interval they ask for.
    double frameInterval() const;
    // Whether frames are being produced.
    bool isTicking() const { return !m_animators.empty() && m_running; }
    int attachedCount() const { return int(m_animators.size()); }

    void attach(SpringAnimator *animator);
    void detach(SpringAnimator *animator);

protected:
    // Starts and stops the frame source; the test ticker replaces them.
    virtual void startFrames();
    virtual void stopFrames();
    // Delivers one frame at `now()` to every attached animator.
    void frame();

private:
    friend class SpringAnimator;
    void updateInterval();

    std::vector<SpringAnimator *> m_animators;
    double m_displayInterval = 1.0 / 60.0;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
    QPointer<QScreen> m_screen;
    bool m_running = false;
    bool m_inFrame = false;
};

// Animates a small vector of numbers (a size, two radii, an offset, an opacity…) towards a
// target with a Motion, one step per display frame.
//
// - Springs are solved in closed form from the moment they start, so the path does not depend
//   on the frame rate and a late frame lands where it should.
// - animateTo() while moving retargets from the current value and keeps the current velocity;
//   a spring's initialVelocity (a fraction of the new distance per second) is added to it.
// - A spring settles when every component is within the settle threshold of its target and
//   moving slower than ten times that per second; the value is then set exactly to the target,
//   valueChanged() and settled() are emitted, and the animator detaches from the ticker.
// - An ease-in-out motion runs its duration and ends exactly on the target; it starts at rest
//   (a curve carries no velocity in), and leaves with the curve's velocity (zero at the end).
class SpringAnimator : public QObject
{
    Q_OBJECT
public:
    SpringAnimator(FrameTicker &ticker, std::vector<double> initial, QObject *parent = nullptr);
    ~SpringAnimator() override;

    const std::vector<double> &value() const { return m_value; }
    double value(size_t i) const { return m_value.at(i); }
    const std::vector<double> &target() const { return m_target; }
    const std::vector<double> &velocity() const { return m_velocity; }
    bool isAnimating() const { return m_animating; }

    // Moves to `target` with `motion`. Retargets a running animation; a target equal to the
    // current one with the same motion keeps the animation as it is.
    void animateTo(std::vector<double> target, const Motion &motion);
    // Jumps to `value` at once, stopping any animation (valueChanged() when it differs).
    void setValue(std::vector<double> value);
    // Animates when `motion` is given, jumps otherwise (the shell's "no animation").
    void moveTo(std::vector<double> target, const std::optional<Motion> &motion);

    // Absolute distance below which a component counts as arrived (default 0.001).
    void setSettleThreshold(double threshold) { m_threshold = threshold; }
    // The longest time this animation may go without a frame; 0 (the default) takes every
    // display frame. A small or slow motion that looks the same with fewer frames sets it, and
    // the ticker then runs slower while nothing else moves. The path is the same either way.
    void setFrameInterval(double seconds);
    double frameInterval() const { return m_frameInterval; }

Q_SIGNALS:
    void valueChanged();
    void settled();

private:
    friend class FrameTicker;
    void step(double now);
    void evaluate(double t, std::vector<double> &value, std::vector<double> &velocity) const;
    void stop();

    FrameTicker &m_ticker;
    std::vector<double> m_value;
    std::vector<double> m_velocity;
    std::vector<double> m_target;
    // The running segment: where it started, how fast, with which motion and when.
    std::vector<double> m_start;
    std::vector<double> m_startVelocity;
    Motion m_motion;
    double m_startTime = 0;
    double m_threshold = 0.001;
    double m_frameInterval = 0;
    bool m_animating = false;
};
