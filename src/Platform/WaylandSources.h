#pragma once

#include "Platform/FrontApplicationMonitor.h"
#include "Platform/IdleMonitor.h"

#include <QByteArray>
#include <QString>

#include <memory>

class Clock;

// The Wayland compositor's own sources: its idle notifications and its list of windows (see
// WaylandIdleMonitor and WaylandFrontApplicationMonitor). Their code, with libwayland-client,
// is a module of its own (nuvek-wayland.so) that is loaded the first time a source is opened,
// so a program that never asks a compositor (every X11 session) does not map them.
//
// The module is looked for beside the program (a build tree), then in the installed library
// folder (<prefix>/<libdir>/nuvek); `module` names its file instead. A module that cannot be
// loaded, or is not of this build, is logged once ("app.nuvek.wayland") and gives no source.

template<typename Monitor>
struct WaylandSource
{
    std::unique_ptr<Monitor> monitor; // null when there is none
    QByteArray protocol;              // the protocol it speaks
};

// Null without a compositor on `socket` (empty: the session's), or when it offers none of the
// idle protocols or no seat.
WaylandSource<IdleMonitor> openWaylandIdleMonitor(Clock &clock, double thresholdSeconds, const QByteArray &socket = {},
                                                  const QString &module = {});
// Null without a compositor, or when it offers none of the window-list protocols.
WaylandSource<FrontApplicationMonitor> openWaylandFrontApplicationMonitor(const QByteArray &socket = {},
                                                                          const QString &module = {});

// What the module exports, for the module itself. Raised whenever a type that crosses between
// the program and the module changes: a module of another build is refused.
namespace WaylandModule {
inline constexpr int interfaceVersion = 1;
using InterfaceVersion = int (*)();
using OpenIdleMonitor = IdleMonitor *(*)(Clock &clock, double thresholdSeconds, const QByteArray &socket,
                                         QByteArray &protocol);
using OpenFrontApplicationMonitor = FrontApplicationMonitor *(*)(const QByteArray &socket, QByteArray &protocol);
}
