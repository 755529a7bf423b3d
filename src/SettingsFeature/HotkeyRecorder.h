#pragma once

#include "Domain/DictationValues.h"
#include "Domain/HotkeyKeys.h"

#include <QPushButton>

#include <functional>
#include <optional>

class QKeyEvent;

// Labels and flags of the recorder's keys, from Qt's key events. How a key is written down in a
// Hotkey on X11 (the form the key tap reads) is in Domain/HotkeyKeys.h.
namespace HotkeyForm {

// The flags of Qt's keyboard modifiers (Meta is the Super key on X11).
quint64 flags(Qt::KeyboardModifiers modifiers);
// "Ctrl+", "Alt+", "Shift+", "Super+" for the flags set, in that order.
QString modifierSymbols(quint64 flags);
// What a key is called in a label: "Space", "Tab", "Return", "F1"…"F20", the character the key
// types in upper case, Qt's name of the key, or "?".
QString keyName(quint32 keysym, int qtKey);

} // namespace HotkeyForm

// One key event as the recorder reads it.
struct HotkeyKey
{
    bool press = true;
    quint32 keysym = 0; // as typed; 0: unknown
    int qtKey = 0;      // Qt::Key
    Qt::KeyboardModifiers modifiers;

    // From a Qt key event: the keysym is the native virtual key, which the xcb platform fills;
    // elsewhere it is worked out from Qt's key for the keys a hot key can use.
    static HotkeyKey from(const QKeyEvent &event);
};

// The decisions of a capture, one key event at a time. A press is accepted with at least one of
// Control, Alt, Shift and Super held, or alone when it is F1…F20; Escape (with any modifiers)
// ends the capture; any other press is refused (the caller beeps). A listed modifier key
// pressed and released with no other modifier key pressed or released in between is recorded
// alone; other modifier keys (Caps Lock, Num Lock, AltGr…) and releases of ordinary keys change
// nothing.
class HotkeyCapture
{
public:
    enum class Outcome { none, refused, cancelled, recorded };

    Outcome feed(const HotkeyKey &key);
    // The key recorded by the last `recorded` outcome.
    const std::optional<Hotkey> &recorded() const { return m_recorded; }

private:
    std::optional<HotkeyKey> m_pending; // the press of a listed modifier key
    std::optional<Hotkey> m_recorded;
};

// The control that records the dictation hot key: a button titled "Press a key…" while it
// records, else the stored key's label or "Record Hotkey". A click starts or ends recording.
// While it records and is shown, it sees every key event of this application and keeps each
// from reaching anything else (shortcuts included); a refused key beeps and recording goes on;
// Escape ends it without a change. A recorded key is written through `write`, recording ends,
// then `onRecorded` runs. Hiding the button ends recording.
class HotkeyRecorder : public QPushButton
{
    Q_OBJECT
public:
    HotkeyRecorder(std::function<std::optional<Hotkey>()> read, std::function<void(const std::optional<Hotkey> &)> write,
                   std::function<void()> onRecorded, bool recording = false, QWidget *parent = nullptr);
    ~HotkeyRecorder() override;

    bool isRecording() const { return m_recording; }
    void setRecording(bool recording);
    // Whether key events are being captured now (recording and shown).
    bool isCapturing() const { return m_capture.has_value(); }
    // Shows the stored key again (after it changed elsewhere).
    void refresh();

Q_SIGNALS:
    void recordingChanged(bool recording);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow();
    void stopCapture();

    std::function<std::optional<Hotkey>()> m_read;
    std::function<void(const std::optional<Hotkey> &)> m_write;
    std::function<void()> m_onRecorded;
    bool m_recording;
    std::optional<HotkeyCapture> m_capture;
};
