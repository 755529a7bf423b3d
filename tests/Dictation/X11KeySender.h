#pragma once

#include "KeyNames.h"
#include "Dictation/X11Keymap.h"
#include "Platform/X11/XcbReply.h"

#include <QString>
#include <QStringList>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

// Types keys on the test's X display through XTest, as a keyboard would: "+Alt_L +d -d -Alt_L"
// presses Alt, presses and releases d, releases Alt. Single characters are their own keysyms.
class X11KeySender
{
public:
    X11KeySender()
        : m_conn(xcb_connect(nullptr, nullptr))
    {
        m_keymap.load(m_conn);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
    }
    ~X11KeySender() { xcb_disconnect(m_conn); }

    // False when a key is not on the keyboard.
    bool send(const QString &events)
    {
        for (const QString &event : events.split(' ', Qt::SkipEmptyParts)) {
            const auto codes = m_keymap.keycodes(keysymNamed(event.mid(1)));
            if (codes.empty())
                return false;
            const quint8 type = event.startsWith('+') ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
            xcb_test_fake_input(m_conn, type, codes.front(), XCB_CURRENT_TIME, m_root, 0, 0, 0);
        }
        XcbReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
        return true;
    }

private:
    xcb_connection_t *m_conn;
    xcb_window_t m_root = 0;
    X11Keymap m_keymap;
};
