#pragma once

#include <QWidget>

#include <functional>

class DictationService;
class PreferencesService;
class QAbstractButton;
class QLabel;
class QStackedWidget;

// The dictation page of the expanded notch (the "widgets" section): the red microphone badge,
// "Dictation" over a status line, and a gear that opens the settings. The status line says what
// is missing and leads to the fix:
//
//   no hot key stored                      "Set a hotkey" (opens the settings)
//   a hot key, the microphone not allowed  "Turn on the microphone" in orange (opens the desktop's
//                                          sound settings; plain text where there are none)
//   a hot key and the microphone           "Hold" [the hot key's label] "anywhere and speak"
//
// It follows the stored hot key and the microphone permission as they change; it shows nothing
// of a dictation in progress (the wings do).
class WidgetsPage : public QWidget
{
    Q_OBJECT
public:
    struct Inputs
    {
        DictationService &service;
        PreferencesService &preferences;
        std::function<void()> openSettings;    // the settings window at its Widgets page
        std::function<void()> openMicSettings; // the desktop's sound settings; empty: none installed
    };
    explicit WidgetsPage(Inputs inputs, QWidget *parent = nullptr);

    enum class Status { setHotkey, turnOnMicrophone, hint };
    Status status() const { return m_status; }
    QAbstractButton *setHotkeyButton() const { return m_setHotkey; }
    QAbstractButton *microphoneButton() const { return m_microphone; }
    QLabel *microphoneText() const { return m_microphoneText; }
    QLabel *keyCap() const { return m_keyCap; }
    QAbstractButton *gearButton() const { return m_gear; }
    // The status line as words, e.g. "Hold | Right Super | anywhere and speak".
    QString statusText() const;

private:
    void refresh();

    Inputs m_inputs;
    Status m_status = Status::setHotkey;
    QStackedWidget *m_line;
    QAbstractButton *m_setHotkey;
    QAbstractButton *m_microphone;
    QLabel *m_microphoneText;
    QWidget *m_hint;
    QLabel *m_keyCap;
    QAbstractButton *m_gear;
};
