#include "Dictation/X11Keymap.h"

#include "Domain/HotkeyKeys.h"
#include "Platform/X11/XcbReply.h"

#include <xcb/xcb.h>

#include <algorithm>

namespace {
constexpr quint32 numLockKey = 0xff7f;
}

bool X11Keymap::load(xcb_connection_t *conn)
{
    const xcb_setup_t *setup = xcb_get_setup(conn);
    m_min = setup->min_keycode;
    const int count = setup->max_keycode - setup->min_keycode + 1;
    XcbReply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(conn, xcb_get_keyboard_mapping(conn, m_min, quint8(count)), nullptr));
    if (!map)
        return false;
    m_perKeycode = map->keysyms_per_keycode;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
    m_keysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map.get()));

    XcbReply<xcb_get_modifier_mapping_reply_t> mods(
        xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr));
    if (!mods)
        return true;
    const xcb_keycode_t *codes = xcb_get_modifier_mapping_keycodes(mods.get());
    const int per = mods->keycodes_per_modifier;
    quint16 alt = 0, super = 0, numLock = 0;
    for (int mod = 3; mod < 8; ++mod) { // Mod1…Mod5; Shift, Lock and Control are fixed
        for (int i = 0; i < per; ++i) {
            const quint32 sym = keysym(codes[mod * per + i]);
            const quint16 bit = quint16(1u << mod);
            if (HotkeyKeys::modifierFlag(sym) == HotkeyKeys::altFlag)
                alt |= bit;
            else if (HotkeyKeys::modifierFlag(sym) == HotkeyKeys::superFlag)
                super |= bit;
            else if (sym == numLockKey)
                numLock |= bit;
        }
    }
    // A keyboard without such keys keeps the usual bits, so a hot key can still be grabbed.
    m_alt = alt ? alt : m_alt;
    m_super = super ? super : m_super;
    m_numLock = numLock ? numLock : m_numLock;
    return true;
}

quint32 X11Keymap::at(quint8 keycode, int level) const
{
    if (keycode < m_min || level >= m_perKeycode)
        return 0;
    const size_t index = size_t(keycode - m_min) * size_t(m_perKeycode) + size_t(level);
    return index < m_keysyms.size() ? m_keysyms[index] : 0;
}

quint32 X11Keymap::keysym(quint8 keycode) const
{
    return at(keycode, 0);
}

std::vector<quint8> X11Keymap::keycodes(quint32 keysym) const
{
    std::vector<quint8> found;
    if (m_perKeycode == 0 || keysym == 0)
        return found;
    const int count = int(m_keysyms.size()) / m_perKeycode;
    for (int level = 0; level < std::min(2, m_perKeycode) && found.empty(); ++level) {
        for (int i = 0; i < count; ++i) {
            if (HotkeyKeys::comparableKey(at(quint8(m_min + i), level)) == HotkeyKeys::comparableKey(keysym))
                found.push_back(quint8(m_min + i));
        }
    }
    return found;
}

quint16 X11Keymap::modifierState(quint64 flags) const
{
    quint16 state = 0;
    if (flags & HotkeyKeys::shiftFlag)
        state |= XCB_MOD_MASK_SHIFT;
    if (flags & HotkeyKeys::controlFlag)
        state |= XCB_MOD_MASK_CONTROL;
    if (flags & HotkeyKeys::altFlag)
        state |= m_alt;
    if (flags & HotkeyKeys::superFlag)
        state |= m_super;
    return state;
}
