#pragma once

#include "SettingsFeature/NavigationStack.h"

class Clock;
class DictationSettings;
class FormSection;
class PreferencesService;
class QProgressBar;
class QPushButton;
class ToggleSwitch;

// The Widgets page of the settings window: the notch's optional widgets, one row each; today
// only Dictation. Its row has the red microphone badge, "Dictation" over its description, an
// accessory that follows the model (an 80-wide progress bar while it downloads, the hot key or
// "Set hotkey" followed by " ›" once it is ready, nothing while missing) and the switch, which
// only stores "dictation on" (the notch instance downloads the model and installs the hot key).
//
// The dictation settings page opens on this pane's own stack: from the hot-key button (with the
// recorder capturing), from a click elsewhere on the row while the model is ready, and by
// itself when the model becomes ready while dictation is on and no hot key is stored. Only one
// page is pushed from here at a time.
class WidgetsPane : public NavigationStack
{
    Q_OBJECT
public:
    WidgetsPane(PreferencesService &preferences, DictationSettings &dictation, Clock &clock, QWidget *parent = nullptr);

    QWidget *dictationRow() const { return m_row; }
    ToggleSwitch *dictationSwitch() const { return m_switch; }
    QProgressBar *progress() const { return m_progress; }
    QPushButton *hotkeyButton() const { return m_hotkey; }
    FormSection *section() const { return m_section; }

    // Pushes the dictation settings page, its recorder capturing or not; nothing while a page is
    // pushed already.
    void open(bool recording);
    // A click on the row outside its button and switch.
    void rowTapped();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void modelChanged();

    PreferencesService &m_preferences;
    DictationSettings &m_dictation;
    Clock &m_clock;
    FormSection *m_section = nullptr;
    QWidget *m_row = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_hotkey = nullptr;
    ToggleSwitch *m_switch = nullptr;
};
