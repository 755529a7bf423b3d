#pragma once

#include <QObject>
#include <QVariant>

#include <numbers>
#include <optional>

class DefaultsStore;

// One animation: a damped spring (mass 1) or an ease-in-out curve of fixed duration.
// SpringAnimator plays it.
//
// A spring's initialVelocity is a fraction of the distance still to travel per second at the
// moment the animation starts (1 = moving towards the target at the speed that would cover the
// whole distance in one second). Springs have no fixed duration: they end when they settle.
struct Motion
{
    enum class Kind { spring, easeInOut };

    Kind kind = Kind::spring;
    double stiffness = 0;       // spring only
    double damping = 0;         // spring only
    double initialVelocity = 0; // spring only
    double duration = 0;        // ease-in-out only, seconds

    bool operator==(const Motion &) const = default;

    // A spring given by its response (the period of the undamped oscillation, seconds) and its
    // damping fraction (1 = critically damped, below 1 overshoots):
    // stiffness (2π / response)², damping 4π · fraction / response.
    static constexpr Motion spring(double response, double dampingFraction, double initialVelocity = 0)
    {
        const double omega = 2 * std::numbers::pi / response;
        return Motion{Kind::spring, omega * omega, 4 * std::numbers::pi * dampingFraction / response,
                      initialVelocity, 0};
    }
    // A spring given by stiffness and damping directly.
    static constexpr Motion springWith(double stiffness, double damping, double initialVelocity = 0)
    {
        return Motion{Kind::spring, stiffness, damping, initialVelocity, 0};
    }
    // A spring that takes about `duration` seconds and overshoots by `bounce` (0 = none):
    // the spring of response `duration` and damping fraction 1 − bounce.
    static constexpr Motion interpolatingSpring(double duration, double bounce, double initialVelocity = 0)
    {
        return spring(duration, 1 - bounce, initialVelocity);
    }
    // The standard ease-in-out curve, cubic Bézier (0.42, 0) (0.58, 1), over `duration` seconds.
    static constexpr Motion easeInOut(double duration)
    {
        return Motion{Kind::easeInOut, 0, 0, 0, duration};
    }

    bool isSpring() const { return kind == Kind::spring; }
    // How far (0…1) an ease-in-out curve has come at `progress` (0…1) of its duration.
    static double easeInOutAt(double progress);
    // The same motion with another initial velocity (springs only; curves are returned as they are).
    Motion withInitialVelocity(double v) const
    {
        Motion m = *this;
        if (isSpring())
            m.initialVelocity = v;
        return m;
    }
};

// The notch's motions. Reduced motion is not applied here: the views and the controller that use
// these pick `reduced` themselves while MotionSettings::reduceMotion() is true (in place of
// expand, collapse, hover, unhover, page and standard), and skip press, wing and alert motions.
struct NotchMotion
{
    NotchMotion() = delete;

    static constexpr Motion expand = Motion::spring(0.45, 0.63);
    static constexpr Motion collapse = Motion::spring(0.42, 1.0);
    static constexpr Motion hover = Motion::spring(0.32, 0.5);
    static constexpr Motion unhover = Motion::spring(0.36, 0.9);
    static constexpr Motion press = Motion::spring(0.29, 0.7);
    static constexpr Motion wingSwapOut = Motion::spring(0.3, 1.0);
    static constexpr Motion wingSwapIn = Motion::spring(0.5, 1.0);
    static constexpr Motion alertIn = Motion::spring(0.38, 0.76);
    static constexpr Motion alertOut = Motion::spring(0.42, 1.0);
    static constexpr Motion standard = Motion::spring(0.45, 1.0);
    static constexpr Motion reduced = Motion::easeInOut(0.2);
    static constexpr double fadeDuration = 0.18;
    static constexpr Motion fade = Motion::easeInOut(fadeDuration);

    // The page motion: a 0.45 s interpolating spring with `pageBounce` and the given initial
    // velocity (fraction of the remaining distance per second). `pageBounce` is the process's
    // reading of "ui.pageBounce" (MotionSettings::pageBounce()).
    static constexpr Motion page(double initialVelocity, double pageBounce)
    {
        return Motion::interpolatingSpring(0.45, pageBounce, initialVelocity);
    }

    // The user-defaults key of the page bounce: an integer 0, 1 or 2 (default 1), set from
    // outside the application; the application never writes it.
    static constexpr const char *pageBounceKey = "ui.pageBounce";
    // The bounce for a stored value: no value or a value that is not an integer → 0.15;
    // an integer n → [0.0, 0.15, 0.25][clamp(n, 0, 2)]. A real with a whole value (2.0) counts
    // as that integer.
    static double pageBounceFor(const QVariant &stored);
};

// The two motion settings a process reads once at start: the page bounce from the user
// defaults and whether the desktop asks for reduced motion (its "enable-animations" setting is
// off). Constructed by the composition root and handed to the notch shell; tests construct it
// with the values they need.
class MotionSettings : public QObject
{
    Q_OBJECT
public:
    explicit MotionSettings(double pageBounce = 0.15, bool reduceMotion = false, QObject *parent = nullptr);

    // Reads "ui.pageBounce" from `defaults` now; a later change of the default takes effect at
    // the next launch.
    static double readPageBounce(const DefaultsStore &defaults);

    double pageBounce() const { return m_pageBounce; }
    // NotchMotion::page with this process's bounce.
    Motion page(double initialVelocity) const { return NotchMotion::page(initialVelocity, m_pageBounce); }

    bool reduceMotion() const { return m_reduceMotion; }
    // Overrides the reading (tests, or a later watcher of the desktop setting).
    void setReduceMotion(bool reduce);

    // Asks the desktop once, in the background, whether animations are enabled
    // (org.gnome.desktop.interface enable-animations through `gsettings`), and sets
    // reduceMotion from the answer when it arrives. Without gsettings or a readable answer the
    // setting stays as it is.
    void readDesktopSetting();

    // The reading of `gsettings get … enable-animations` output: "true" → false (animate),
    // "false" → true (reduce); anything else → none.
    static std::optional<bool> reduceMotionFromGsettings(const QByteArray &output);

Q_SIGNALS:
    void reduceMotionChanged(bool reduce);

private:
    double m_pageBounce;
    bool m_reduceMotion;
};
