#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The application whose window is in front, as far as the user is concerned.
struct FrontApplication
{
    QString id;   // the desktop entry's identifier ("org.example.Editor"), never empty
    QString name; // the entry's Name in the user's language; empty when it has none
    qint64 pid = 0; // the process that owns the window; 0 when unknown

    bool operator==(const FrontApplication &) const = default;
};

// Which application is in front: the active window, when it is an ordinary top-level window of
// an application installed with a desktop entry. Windows of other kinds (docks, panels, menus,
// dialogs, splash screens), windows of programs without a desktop entry and the bare desktop
// count as no application. X11FrontApplicationMonitor follows the window manager's
// _NET_ACTIVE_WINDOW, WaylandFrontApplicationMonitor the compositor's list of toplevels; tests
// use FakeFrontApplicationMonitor. Main thread only.
class FrontApplicationMonitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~FrontApplicationMonitor() override = default;

    // The application in front now; none when no application's window is active, or when the
    // window system cannot be read.
    virtual std::optional<FrontApplication> frontApplication() = 0;

Q_SIGNALS:
    // Another window became active (it may belong to the same application, or to none).
    void frontApplicationChanged();
};
