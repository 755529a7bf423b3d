#pragma once

#include "DesignSystem/NotchEnvironment.h"
#include "TimerFeature/FocusPanel.h"

// The notch's "timer" page: the FocusPanel with the chips 25m, 50m and 90m, padded 6 at top
// and bottom, inside the page content insets. The page factory returns it as it is.
class TimerSection : public ContentInsets
{
    Q_OBJECT
public:
    explicit TimerSection(TimerSectionEnvironment environment, QWidget *parent = nullptr);

    // 25m, 50m, 90m.
    static QList<TimerChip> chips();

    FocusPanel *panel() const { return m_panel; }

private:
    TimerSection(FocusPanel *panel, QWidget *parent);

    FocusPanel *m_panel;
};
