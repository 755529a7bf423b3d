#pragma once

#include "Dictation/AtSpiFocus.h"
#include "Dictation/ClipboardKeeper.h"
#include "Dictation/DictationPorts.h"
#include "Dictation/QtX11Time.h"
#include "Dictation/X11Connection.h"
#include "Dictation/X11Keymap.h"

#include <QByteArray>

#include <memory>

struct xcb_connection_t;

// Delivery of dictated text on an X11 desktop.
//
// The frontmost application is the process (_NET_WM_PID) of the window manager's
// _NET_ACTIVE_WINDOW. Its focused element is asked over AT-SPI (AtSpiFocus). The paste lends
// the clipboard (ClipboardKeeper, Qt's X time refreshed first by QtX11Time) and types Ctrl+V
// through XTest, which reaches whatever window has the keyboard focus. Trust means the
// accessibility bus answers and XTest is there.
// Needs a QGuiApplication (the clipboard); main thread only.
class X11TextDelivery final : public TextDelivery
{
public:
    // `display`: an X display name; empty for $DISPLAY.
    explicit X11TextDelivery(Clock &clock, QByteArray display = {});
    ~X11TextDelivery() override;

    bool trusted() override;
    std::optional<qint64> frontmostProcess() override;
    FocusVerdict focusAcceptsText(qint64 process) override;
    SpaceVerdict needsLeadingSpace(qint64 process) override;
    void pasteText(const QString &text) override;
    void copyText(const QString &text) override;

    const ClipboardKeeper &clipboard() const { return m_clipboard; }

private:
    quint32 windowProperty(quint32 window, quint32 property, quint32 type);
    void typePaste();

    X11Connection m_connection;
    xcb_connection_t *m_conn = nullptr; // m_connection's, or null
    quint32 m_root = 0;
    quint32 m_activeWindowAtom = 0, m_pidAtom = 0;
    bool m_hasXTest = false;
    X11Keymap m_keymap;
    AtSpiFocus m_focus;
    QtX11Time m_qtTime;
    ClipboardKeeper m_clipboard;
};
