#pragma once

#include "Domain/HotkeyKeys.h"

#include <QHash>
#include <QString>

// The keysym of a key named as in X ("Alt_L", "Escape"); a single character is its own keysym.
inline quint32 keysymNamed(const QString &name)
{
    using namespace HotkeyKeys;
    static const QHash<QString, quint32> named{
        {"Shift_L", shiftLeftKey}, {"Shift_R", shiftRightKey}, {"Control_L", controlLeftKey},
        {"Control_R", controlRightKey}, {"Alt_L", altLeftKey}, {"Alt_R", altRightKey},
        {"Super_L", superLeftKey}, {"Super_R", superRightKey}, {"Escape", escapeKey},
        {"Caps_Lock", capsLockKey}, {"Num_Lock", numLockKey}, {"F5", firstFunctionKey + 4},
    };
    return named.value(name, name.size() == 1 ? name.at(0).unicode() : 0);
}
