#pragma once

#include <QtGlobal>

#include <array>

// How a dictation hot key (`Hotkey`) is written down on X11, shared by the key tap and the
// settings window's recorder.
//
// `Hotkey::keyCode` holds the key's X keysym (letters in lower case, as the unshifted key
// gives them); every key a hot key can use has a keysym below 0x10000. `Hotkey::modifiers`
// keeps the stored flag bits below: Shift, Control, Alt (the "option" bit) and Super (the
// "command" bit). A lone modifier key is told apart from its twin by its keysym
// (Super_R is not Super_L). There is no fn key on Linux.
namespace HotkeyKeys {

constexpr quint64 shiftFlag = 0x20000;
constexpr quint64 controlFlag = 0x40000;
constexpr quint64 altFlag = 0x80000;
constexpr quint64 superFlag = 0x100000;
constexpr quint64 modifierMask = shiftFlag | controlFlag | altFlag | superFlag;

constexpr quint16 spaceKey = 0x20;
constexpr quint16 tabKey = 0xff09;
constexpr quint16 returnKey = 0xff0d;
constexpr quint16 escapeKey = 0xff1b;
constexpr quint16 shiftLeftKey = 0xffe1, shiftRightKey = 0xffe2;
constexpr quint16 controlLeftKey = 0xffe3, controlRightKey = 0xffe4;
constexpr quint16 capsLockKey = 0xffe5;
constexpr quint16 metaLeftKey = 0xffe7, metaRightKey = 0xffe8;
constexpr quint16 altLeftKey = 0xffe9, altRightKey = 0xffea;
constexpr quint16 superLeftKey = 0xffeb, superRightKey = 0xffec;
constexpr quint16 numLockKey = 0xff7f;
constexpr quint16 firstFunctionKey = 0xffbe; // F1; F2…F20 follow
constexpr int functionKeyCount = 20;

constexpr bool isFunctionKey(quint32 keysym)
{
    return keysym >= firstFunctionKey && keysym < quint32(firstFunctionKey + functionKeyCount);
}

// Modifier and lock keys: Shift_L…Hyper_R, the ISO shifts and locks, Mode_switch, Num_Lock.
constexpr bool isModifierKey(quint32 keysym)
{
    return (keysym >= shiftLeftKey && keysym <= 0xffee) || (keysym >= 0xfe01 && keysym <= 0xfe13) || keysym == 0xff7e
           || keysym == numLockKey;
}

// The flag a modifier key sets while it is held; 0 for every other key (Caps Lock included).
constexpr quint64 modifierFlag(quint32 keysym)
{
    switch (keysym) {
    case shiftLeftKey:
    case shiftRightKey:
        return shiftFlag;
    case controlLeftKey:
    case controlRightKey:
        return controlFlag;
    case altLeftKey:
    case altRightKey:
    case metaLeftKey:
    case metaRightKey:
        return altFlag;
    case superLeftKey:
    case superRightKey:
        return superFlag;
    default:
        return 0;
    }
}

// The keys a hot key may be on their own, in the order the recorder knows them, with their labels.
struct LoneModifier
{
    quint16 keysym;
    quint64 flag;
    const char *label;
};
inline constexpr std::array<LoneModifier, 8> loneModifiers{{
    {superRightKey, superFlag, "Right Super"},
    {superLeftKey, superFlag, "Left Super"},
    {shiftLeftKey, shiftFlag, "Left Shift"},
    {shiftRightKey, shiftFlag, "Right Shift"},
    {altLeftKey, altFlag, "Left Alt"},
    {altRightKey, altFlag, "Right Alt"},
    {controlLeftKey, controlFlag, "Left Ctrl"},
    {controlRightKey, controlFlag, "Right Ctrl"},
}};

// The listed lone key of a keysym, or null.
constexpr const LoneModifier *loneModifier(quint32 keysym)
{
    for (const LoneModifier &m : loneModifiers) {
        if (m.keysym == keysym)
            return &m;
    }
    return nullptr;
}

// The keysym a key is compared by: Latin capitals become the small letters the key types.
constexpr quint32 comparableKey(quint32 keysym)
{
    return keysym >= 'A' && keysym <= 'Z' ? keysym + ('a' - 'A') : keysym;
}

} // namespace HotkeyKeys
