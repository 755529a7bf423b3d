#pragma once

#include "Dictation/DictationPorts.h"

#include <set>

// What the hot-key tap does with each key event of the session: which callback it reports and
// whether the event is kept from the focused application. Platform-free; the X11 tap feeds it
// the keys it observes and keeps from applications exactly what it answers `swallow` for.
//
// Keys are keysyms (see Domain/HotkeyKeys.h). The modifier flags of an event are those of the
// modifier keys held when it happens, as far as the tap has seen them, and a press of a key
// that is already held is an auto-repeat.
//
// An ordinary hot key: its press with exactly the hot key's modifiers (Shift, Control, Alt,
// Super; other flags ignored) reports down once and is swallowed, repeats included; its
// release after a reported press reports up and is swallowed. The same key with other
// modifiers passes. A modifier-only hot key is never swallowed: its press and release report
// down and up, and any other non-modifier key pressed while it is held reports a chord.
// Escape is always reported; it is swallowed only while recording.
class KeyTapLogic
{
public:
    enum class Verdict { pass, swallow };

    KeyTapLogic(const Hotkey &hotkey, KeyTapCallbacks callbacks);

    Verdict press(quint32 keysym);
    Verdict release(quint32 keysym);

    void setRecording(bool recording) { m_recording = recording; }
    bool recording() const { return m_recording; }
    bool isDown() const { return m_isDown; }
    const Hotkey &hotkey() const { return m_hotkey; }
    // The Shift/Control/Alt/Super flags of the modifier keys held now.
    quint64 heldModifiers() const;

private:
    Verdict escapeRule(quint32 key);

    Hotkey m_hotkey;
    quint32 m_key;
    KeyTapCallbacks m_callbacks;
    std::set<quint32> m_held; // keys pressed and not yet released
    bool m_recording = false;
    bool m_isDown = false;
};
