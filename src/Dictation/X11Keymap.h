#pragma once

#include <QtGlobal>

#include <vector>

struct xcb_connection_t;

// The keyboard of an X display as keysyms: which keysym a key code types unshifted, which key
// codes type a keysym, and which modifier bits (Mod1…Mod5) Alt, Super and Num Lock are on.
// Read once with load(); read again after a MappingNotify.
class X11Keymap
{
public:
    // False when the display did not answer.
    bool load(xcb_connection_t *conn);

    quint32 keysym(quint8 keycode) const;
    // The key codes that type `keysym` unshifted, else those that type it with Shift.
    std::vector<quint8> keycodes(quint32 keysym) const;

    // The X modifier state for the stored hot-key flags (Shift, Control, Alt, Super).
    quint16 modifierState(quint64 flags) const;
    quint16 numLockMask() const { return m_numLock; }

private:
    quint32 at(quint8 keycode, int level) const;

    quint8 m_min = 0;
    int m_perKeycode = 0;
    std::vector<quint32> m_keysyms;
    quint16 m_alt = 0x08, m_super = 0x40, m_numLock = 0x10; // the usual Mod1, Mod4, Mod2
};
