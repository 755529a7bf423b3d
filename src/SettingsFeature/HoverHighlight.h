#pragma once

#include "Platform/Clock.h"

#include <QObject>
#include <QPointer>

class QWidget;
class BrightnessEffect;

// Brightens a control while the pointer is over it: every colour component of what the control
// draws rises by 0.12 (clamped at full), easing out over 0.15 s when the pointer enters and back
// over 0.15 s when it leaves, starting from wherever the brightness stands. The animation steps
// at 60 frames a second on the Clock and only while it runs; at rest the control draws as it
// would without the highlight (no graphics effect is attached).
//
// Made as a child of the control: `new HoverHighlight(button, clock)`.
class HoverHighlight : public QObject
{
    Q_OBJECT
public:
    static constexpr qreal amount = 0.12;
    static constexpr double duration = 0.15;

    HoverHighlight(QWidget *target, Clock &clock);
    ~HoverHighlight() override;

    bool hovered() const { return m_hovered; }
    // The brightness added now, from 0 to `amount`.
    qreal level() const { return m_level; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setHovered(bool hovered);
    void step();
    void apply(qreal level);

    QWidget *m_target;
    Clock &m_clock;
    bool m_hovered = false;
    qreal m_level = 0;
    qreal m_from = 0;
    QDateTime m_start;
    ClockTimer m_frame;
    QPointer<BrightnessEffect> m_effect;
};
