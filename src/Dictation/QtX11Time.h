#pragma once

#include "Platform/Clock.h"

#include <QtGlobal>

#include <memory>
#include <optional>

class QWindow;

// Brings the X server time that Qt's own connection knows up to date.
//
// Qt claims the clipboard, and asks another program for its contents, with the time of the last
// X event its connection handled. The server ignores a claim older than the current owner's,
// and Qt, as the owner, refuses a request older than its claim. A program that acts on the
// clipboard without a fresh event (the dictated text arrives long after the last key) must
// first make the server send its connection an event that carries the current time: a property
// change on a window of its own does.
//
// Needs a QGuiApplication on xcb; main thread only. Runs a nested event loop while it waits.
class QtX11Time
{
public:
    // The wait for the event is bounded on `clock` (it always comes; the bound is a safety net).
    explicit QtX11Time(Clock &clock, double boundSeconds = 0.3);
    ~QtX11Time();
    QtX11Time(const QtX11Time &) = delete;
    QtX11Time &operator=(const QtX11Time &) = delete;

    // Returns once Qt has handled the event, with its time; none without xcb, or when the bound
    // passed first.
    std::optional<quint32> refresh();

private:
    Clock &m_clock;
    double m_bound;
    std::unique_ptr<QWindow> m_window; // never shown: its events only carry the time
    quint32 m_atom = 0;
};
