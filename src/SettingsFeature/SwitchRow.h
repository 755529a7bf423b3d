#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class Clock;
class HoverHighlight;
class QLabel;

// An on/off switch drawn as a capsule with a round knob: the accent colour when on, a faint
// track when off. Checkable; a click or Space toggles it.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A titled setting with a switch: the title at the leading edge, a flexible space and the switch
// (whose own label is the same title, given to assistive technologies only). The switch carries
// a HoverHighlight.
//
// The row is bound to a setting: it shows `read()` and calls `write(value)` when the user flips
// the switch, then shows `read()` again, so a value the setting refused or corrected shows at
// once. Call refresh() when the setting changes elsewhere.
class SwitchRow : public QWidget
{
    Q_OBJECT
public:
    SwitchRow(QString title, std::function<bool()> read, std::function<void(bool)> write, Clock &clock,
              QWidget *parent = nullptr);

    QString title() const;
    ToggleSwitch *toggle() const { return m_switch; }
    HoverHighlight *highlight() const { return m_highlight; }
    bool isOn() const;

    void refresh();

private:
    void flipped(bool on);

    std::function<bool()> m_read;
    std::function<void(bool)> m_write;
    QLabel *m_title;
    ToggleSwitch *m_switch;
    HoverHighlight *m_highlight;
};
