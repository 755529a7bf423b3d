#pragma once

#include "CalendarFeature/CalendarView.h"
#include "DesignSystem/NotchEnvironment.h"

class QVariantAnimation;

// The page of the notch's calendar section: the calendar card 14 points below the top and 26
// above the bottom of a 384-point page, inset like every page's content, fading in while it
// slides 6 points down into place the first time it is shown. Return it from the section's page
// factory as it is (it is the page's ContentInsets).
class CalendarSection : public ContentInsets
{
    Q_OBJECT
public:
    static constexpr int pageHeight = 384;

    explicit CalendarSection(CalendarViewInputs inputs, QWidget *parent = nullptr);
    ~CalendarSection() override;

    CalendarView *view() const { return m_view; }
    // Whether the page has appeared (the entrance animation has started).
    bool appeared() const { return m_appeared; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    CalendarView *m_view;
    bool m_appeared = false;
};
