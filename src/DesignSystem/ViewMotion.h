#pragma once

#include "DesignSystem/Motion.h"

#include <QColor>
#include <QGraphicsEffect>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

class FrameTicker;
class SpringAnimator;

// Where a view finds the display's frame pulse and the motion settings. They are set once on
// an outer widget (the notch shell sets them on each panel) and every widget inside it inherits
// them, the way a font is inherited: a read walks up from the widget to the first one that has
// them. A view outside such a widget (a preview in another window, a widget under test without
// them) finds none and changes without animation.
namespace ViewMotion {

void setEnvironment(QWidget *widget, FrameTicker *ticker, MotionSettings *settings);
FrameTicker *ticker(const QWidget *widget);
MotionSettings *settings(const QWidget *widget);
bool reduceMotion(const QWidget *widget);

// The colour a fraction `t` (0…1) of the way from `from` to `to`, alpha included.
QColor mix(const QColor &from, const QColor &to, double t);

} // namespace ViewMotion

// What reduced motion does to one animation of a view.
enum class ReducedMotion {
    replace, // the short ease-in-out NotchMotion::reduced in its place
    skip,    // no animation: the value jumps
    keep,    // the same animation: changes of colour or opacity that move nothing
};

// A small vector of numbers (a size, an offset, an opacity, a highlight…) that a view animates
// with the design system's SpringAnimator, found through the view's ViewMotion environment.
//
// animateTo() animates only while the view is visible and has a frame ticker around it; a
// hidden view, a view without one, and reduced motion where `reduced` says skip, jump to the
// target at once. The animator attaches to the ticker only while it moves, so a settled view
// costs no frames.
class ViewAnimator : public QObject
{
    Q_OBJECT
public:
    ViewAnimator(QWidget *view, std::vector<double> initial);
    ~ViewAnimator() override;

    const std::vector<double> &value() const;
    double value(size_t i) const { return value().at(i); }
    const std::vector<double> &target() const;
    bool isAnimating() const;

    void animateTo(std::vector<double> target, const Motion &motion, ReducedMotion reduced);
    // Jumps to `value`, stopping any animation.
    void setValue(std::vector<double> value);
    // The motion animateTo() would use now; none when it would jump.
    std::optional<Motion> motionFor(const Motion &motion, ReducedMotion reduced) const;
    // The longest gap between two frames the view's motion needs (SpringAnimator's); 0, the
    // default, takes every display frame.
    void setFrameInterval(double seconds);

Q_SIGNALS:
    void valueChanged();
    void settled();

private:
    QPointer<QWidget> m_view;
    QPointer<FrameTicker> m_ticker; // the ticker m_animator runs on
    std::unique_ptr<SpringAnimator> m_animator;
    std::vector<double> m_value;  // while there is no animator
    double m_frameInterval = 0;
};

// Draws a widget (with everything inside it) faded, blurred, scaled about its centre and moved
// up or down: the look of a view going out or coming in. apply() sets the effect on the widget
// only while the look is not at rest, so a view at rest paints directly.
class FadeEffect : public QGraphicsEffect
{
    Q_OBJECT
public:
    struct Look
    {
        double opacity = 1;
        double blur = 0; // radius in points
        double scale = 1;
        double offsetY = 0; // points, downward; the widget's own place does not change
        bool operator==(const Look &) const = default;
        bool atRest() const
        {
            return opacity >= 0.999 && blur < 0.05 && std::abs(scale - 1) < 0.0005 && std::abs(offsetY) < 0.005;
        }
    };

    explicit FadeEffect(QObject *parent = nullptr);

    // Gives `widget` this look: sets, updates or removes its FadeEffect (replacing any other
    // graphics effect).
    static void apply(QWidget *widget, const Look &look);
    // The look `widget` is drawn with now.
    static Look lookOf(const QWidget *widget);

    const Look &look() const { return m_look; }
    void setLook(const Look &look);

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    Look m_look;
};
