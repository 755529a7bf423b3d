#include "DesignSystem/SpringAnimator.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Position (relative to the target) and velocity of a damped spring of mass 1 at time t,
// from displacement d0 and velocity v0 at time 0.
void solveSpring(double k, double c, double d0, double v0, double t, double &d, double &v)
{
    const double w0 = std::sqrt(k);
    const double zeta = c / (2 * w0);
    if (std::abs(zeta - 1) < 1e-9) {
        const double b = v0 + w0 * d0;
        const double e = std::exp(-w0 * t);
        d = (d0 + b * t) * e;
        v = (b - w0 * (d0 + b * t)) * e;
    } else if (zeta < 1) {
        const double wd = w0 * std::sqrt(1 - zeta * zeta);
        const double a = d0;
        const double b = (v0 + zeta * w0 * d0) / wd;
        const double e = std::exp(-zeta * w0 * t);
        const double cs = std::cos(wd * t);
        const double sn = std::sin(wd * t);
        d = e * (a * cs + b * sn);
        v = e * ((b * wd - zeta * w0 * a) * cs - (a * wd + zeta * w0 * b) * sn);
    } else {
        const double s = std::sqrt(zeta * zeta - 1);
        const double r1 = -w0 * (zeta - s);
        const double r2 = -w0 * (zeta + s);
        const double c2 = (v0 - r1 * d0) / (r2 - r1);
        const double c1 = d0 - c2;
        const double e1 = std::exp(r1 * t);
        const double e2 = std::exp(r2 * t);
        d = c1 * e1 + c2 * e2;
        v = c1 * r1 * e1 + c2 * r2 * e2;
    }
}

const QEasingCurve &easeInOutCurve()
{
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    return curve;
}

} // namespace

double Motion::easeInOutAt(double progress)
{
    return easeInOutCurve().valueForProgress(std::clamp(progress, 0.0, 1.0));
}

// --- FrameTicker ---

FrameTicker::FrameTicker(QObject *parent)
    : QObject(parent)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &FrameTicker::frame);
    m_elapsed.start();
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        setScreen(app->primaryScreen());
}

FrameTicker::~FrameTicker() = default;

void FrameTicker::setScreen(QScreen *screen)
{
    m_screen = screen;
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    m_displayInterval = 1.0 / rate;
    updateInterval();
}

double FrameTicker::now() const
{
    return double(m_elapsed.nsecsElapsed()) / 1e9;
}

double FrameTicker::frameInterval() const
{
    // The shortest gap an attached animator asks for, never shorter than the display's.
    std::optional<double> shortest;
    for (const SpringAnimator *a : m_animators)
        shortest = std::min(shortest.value_or(a->frameInterval()), a->frameInterval());
    return std::max(shortest.value_or(m_displayInterval), m_displayInterval);
}

void FrameTicker::updateInterval()
{
    // Whole milliseconds, rounded down so a frame never comes later than asked.
    const int ms = std::max(1, int(std::floor(frameInterval() * 1000.0 + 1e-6)));
    // Setting the interval of a running timer restarts it: only when it changes.
    if (ms != m_timer.interval())
        m_timer.setInterval(ms);
}

void FrameTicker::attach(SpringAnimator *animator)
{
    if (std::find(m_animators.begin(), m_animators.end(), animator) != m_animators.end())
        return;
    m_animators.push_back(animator);
    updateInterval();
    if (!m_running) {
        m_running = true;
        startFrames();
    }
}

void FrameTicker::detach(SpringAnimator *animator)
{
    m_animators.erase(std::remove(m_animators.begin(), m_animators.end(), animator), m_animators.end());
    updateInterval();
    if (m_animators.empty() && m_running) {
        m_running = false;
        stopFrames();
    }
}

void FrameTicker::startFrames()
{
    m_timer.start();
}

void FrameTicker::stopFrames()
{
    m_timer.stop();
}

void FrameTicker::frame()
{
    if (m_inFrame)
        return;
    m_inFrame = true;
    const double t = now();
    // Animators may detach (settle) or others attach while this frame runs.
    const std::vector<SpringAnimator *> current = m_animators;
    for (SpringAnimator *a : current) {
        if (std::find(m_animators.begin(), m_animators.end(), a) != m_animators.end())
            a->step(t);
    }
    m_inFrame = false;
}

// --- SpringAnimator ---

SpringAnimator::SpringAnimator(FrameTicker &ticker, std::vector<double> initial, QObject *parent)
    : QObject(parent)
    , m_ticker(ticker)
    , m_value(initial)
    , m_velocity(initial.size(), 0.0)
    , m_target(std::move(initial))
{
}

SpringAnimator::~SpringAnimator()
{
    m_ticker.detach(this);
}

void SpringAnimator::setValue(std::vector<double> value)
{
    const bool changed = value != m_value;
    stop();
    m_value = value;
    m_target = std::move(value);
    m_velocity.assign(m_value.size(), 0.0);
    if (changed)
        Q_EMIT valueChanged();
}

void SpringAnimator::setFrameInterval(double seconds)
{
    m_frameInterval = std::max(0.0, seconds);
    if (m_animating)
        m_ticker.updateInterval();
}

void SpringAnimator::moveTo(std::vector<double> target, const std::optional<Motion> &motion)
{
    if (motion)
        animateTo(std::move(target), *motion);
    else
        setValue(std::move(target));
}

void SpringAnimator::animateTo(std::vector<double> target, const Motion &motion)
{
    if (target.size() != m_value.size()) {
        setValue(std::move(target));
        return;
    }
    if (m_animating && target == m_target && motion == m_motion)
        return;
    if (!m_animating && target == m_value) {
        m_target = std::move(target);
        return;
    }
    // Bring value and velocity up to this instant before starting the new segment.
    const double t = m_ticker.now();
    if (m_animating)
        evaluate(t - m_startTime, m_value, m_velocity);

    m_target = std::move(target);
    m_motion = motion;
    m_start = m_value;
    m_startVelocity = m_velocity;
    if (motion.isSpring()) {
        for (size_t i = 0; i < m_value.size(); ++i)
            m_startVelocity[i] += motion.initialVelocity * (m_target[i] - m_value[i]);
    } else {
        std::fill(m_startVelocity.begin(), m_startVelocity.end(), 0.0);
    }
    m_velocity = m_startVelocity;
    m_startTime = t;
    if (!m_animating) {
        m_animating = true;
        m_ticker.attach(this);
    }
}

void SpringAnimator::evaluate(double t, std::vector<double> &value, std::vector<double> &velocity) const
{
    t = std::max(0.0, t);
    if (m_motion.isSpring()) {
        for (size_t i = 0; i < m_start.size(); ++i) {
            double d = 0;
            double v = 0;
            solveSpring(m_motion.stiffness, m_motion.damping, m_start[i] - m_target[i], m_startVelocity[i], t, d, v);
            value[i] = m_target[i] + d;
            velocity[i] = v;
        }
        return;
    }
    const double duration = std::max(m_motion.duration, 1e-6);
    const double p = std::min(1.0, t / duration);
    const QEasingCurve &curve = easeInOutCurve();
    const double eased = curve.valueForProgress(p);
    const double h = 1e-4;
    const double slope = (curve.valueForProgress(std::min(1.0, p + h)) - curve.valueForProgress(std::max(0.0, p - h)))
        / (std::min(1.0, p + h) - std::max(0.0, p - h));
    for (size_t i = 0; i < m_start.size(); ++i) {
        const double distance = m_target[i] - m_start[i];
        value[i] = m_start[i] + distance * eased;
        velocity[i] = p >= 1 ? 0 : distance * slope / duration;
    }
}

void SpringAnimator::step(double now)
{
    if (!m_animating)
        return;
    const double t = now - m_startTime;
    evaluate(t, m_value, m_velocity);

    bool done = true;
    if (m_motion.isSpring()) {
        for (size_t i = 0; i < m_value.size() && done; ++i)
            done = std::abs(m_value[i] - m_target[i]) <= m_threshold && std::abs(m_velocity[i]) <= 10 * m_threshold;
    } else {
        done = t >= m_motion.duration;
    }
    if (done) {
        m_value = m_target;
        std::fill(m_velocity.begin(), m_velocity.end(), 0.0);
        stop();
    }
    Q_EMIT valueChanged();
    if (done)
        Q_EMIT settled();
}

void SpringAnimator::stop()
{
    if (!m_animating)
        return;
    m_animating = false;
    m_ticker.detach(this);
}
