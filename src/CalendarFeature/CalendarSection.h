#pragma once

#include "CalendarFeature/CalendarView.h"
#include "DesignSystem/Motion.h"
#include "DesignSystem/NotchEnvironment.h"

class ViewAnimator;

// The page of the notch's calendar section: the calendar card 14 points below the top and 26
// above the bottom of a 384-point page, inset like every page's content, fading in while it
// slides 6 points down into place the first time it is shown. Return it from the section's page
// factory as it is (it is the page's ContentInsets).
//
// The entrance is the design system's spring, with the frame pulse of the panel the page is in
// (ViewMotion); opacity and offset ride on one value, so the card is fully opaque exactly when it
// reaches its place. Under reduced motion it only fades in, with the short reduced curve.
class CalendarSection : public ContentInsets
{
    Q_OBJECT
public:
    static constexpr int pageHeight = 384;
    // A spring of response 0.4 s and damping fraction 0.8: it overshoots by about 1.5 %.
    static constexpr Motion entrance = Motion::spring(0.4, 0.8);
    // How far above its place the card starts, in points.
    static constexpr double entranceRise = 6;

    explicit CalendarSection(CalendarViewInputs inputs, QWidget *parent = nullptr);
    ~CalendarSection() override;

    CalendarView *view() const { return m_view; }
    // Whether the page has appeared (the entrance animation has started).
    bool appeared() const { return m_appeared; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyEntrance();

    CalendarView *m_view;
    ViewAnimator *m_entrance; // {opacity, offset}, unclamped
    bool m_appeared = false;
};
