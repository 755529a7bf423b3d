#pragma once

#include <QObject>
#include <QString>

// The software-update framework as the application drives it: it checks an update feed, shows
// its own dialogs, and tells the application when an update waits for the user's attention.
//
// Linux builds have no update feed (updates come from the package manager), so the launch makes
// no updater: the status menu's update lines, its dot and the settings window's update check
// are then absent. The framework's own driver is asked to stay out of the way: it reminds
// gently and never brings a scheduled update to the front by itself.
class Updater : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // A check the user asked for; the framework shows its own dialogs.
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    // An update was found. `showsItself`: the framework's driver shows it to the user now;
    // otherwise the application announces `displayVersion` until the user attends to it.
    void updateFound(const QString &displayVersion, bool showsItself);
    // The user attended to the update (opened it from the framework's dialog).
    void userAttended();
    // The update session ends, whatever its outcome.
    void sessionFinished();
};
