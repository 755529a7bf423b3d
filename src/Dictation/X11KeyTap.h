#pragma once

#include "Dictation/DictationPorts.h"

#include <QByteArray>
#include <QString>

// The dictation hot-key tap on an X11 display.
//
// Each tap opens two connections of its own. The RECORD extension copies every key press and
// release of the session to the data connection, whose socket a QSocketNotifier watches on the
// main thread, so nothing runs between key events; KeyTapLogic decides what each key means.
// Keeping a key from the focused application takes a passive grab on the control connection:
// the ordinary hot key with exactly its modifiers (also with Caps Lock and Num Lock on), and
// Escape with any modifiers while recording. A modifier-only hot key is never grabbed.
//
// install() returns null, with lastError() saying why, when there is no X display (a Wayland
// session without X11 keys), the display lacks RECORD, or another program grabbed the hot key.
class X11KeyTapInstaller final : public KeyTapInstaller
{
public:
    // `display`: an X display name; empty for $DISPLAY.
    explicit X11KeyTapInstaller(QByteArray display = {});

    std::unique_ptr<KeyTap> install(const Hotkey &hotkey, KeyTapCallbacks callbacks) override;
    QString lastError() const { return m_lastError; }

private:
    QByteArray m_display;
    QString m_lastError;
};
