#pragma once

#include "NotchShell/ScreenManager.h"
#include "Nuvek/AppDelegate.h"
#include "Nuvek/Updater.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// An updater that records checks; the test emits its reports.
class FakeUpdater final : public Updater
{
    Q_OBJECT
public:
    void checkForUpdates() override { ++checks; }
    int checks = 0;
};

// Points the XDG data and config folders at a fresh temporary folder for the life of the object,
// so nothing of the user's (or of a test running beside) is touched.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
    }
    QString dataFolder() const { return dir.path() + QStringLiteral("/data/Nuvek"); }
    QString configFolder() const { return dir.path() + QStringLiteral("/config"); }
    QTemporaryDir dir;
};

// Turns the event loop until `done` holds, without a pause between the turns (QTest::qWaitFor
// sleeps 10 ms after each, which a launch of some 25 turns adds up). False when it did not
// hold within `ms`.
template<typename Predicate>
[[nodiscard]] bool turnEventLoopUntil(Predicate done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    QTimer wake; // so that a wait that nothing ends still sees the deadline
    wake.start(50);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return done();
}

// Runs the whole launch of `delegate`: the steps after the closed notch's come on later turns of
// the event loop. False when it did not end within 10 s.
[[nodiscard]] inline bool launch(AppDelegate &delegate)
{
    delegate.applicationDidFinishLaunching();
    return turnEventLoopUntil([&delegate] { return delegate.hasLaunched(); });
}

// The first display's notch; null when the launch made none (a display without a name or an
// identity shows no notch).
inline NotchController *firstNotch(AppDelegate &delegate)
{
    const auto &controllers = delegate.screenManagerObject()->controllers();
    return controllers.empty() ? nullptr : controllers.begin()->second.get();
}
