// A second application instance for the redirect tests, on the session bus.
//   RedirectPeer wait <state>   waits for the redirect with that state; prints "waiting", then
//                               "delivered <url>" (exit 0) or "failed <text>" (exit 1)
//   RedirectPeer open <url>     behaves like a process the browser started with the URL
#include "GoogleCalendar/BrowserCallback.h"
#include "Platform/Clock.h"
#include "Platform/DBusNotificationBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTextStream>

#include <QCoro/QCoroTask>

namespace {

QCoro::Task<> waitFor(BrowserCallback &callback, NotificationBus &bus, QString state)
{
    co_await bus.flush(); // the bus routes redirects to this process from here on
    const std::function<void()> announce = [] { QTextStream(stdout) << "waiting" << Qt::endl; };
    const auto result = co_await callback.wait(state, announce);
    QTextStream out(stdout);
    if (result.ok())
        out << "delivered " << result.value().toString(QUrl::FullyEncoded) << Qt::endl;
    else
        out << "failed " << result.error().description() << Qt::endl;
    QCoreApplication::exit(result.ok() ? 0 : 1);
}

QCoro::Task<> handOver(BrowserCallback &callback, QString url)
{
    const bool here = co_await callback.receiveAndFlush(url);
    QTextStream(stdout) << (here ? "delivered here" : "forwarded") << Qt::endl;
    QCoreApplication::exit(0);
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3)
        return 2;
    SystemClock clock;
    DBusNotificationBus bus(QDBusConnection::sessionBus(), QStringLiteral("/app/nuvek/Nuvek"));
    BrowserCallback callback(bus, clock, {});
    // The work starts from the running event loop: a hand-over whose flush is answered at
    // once would otherwise call exit() before exec() and leave the process running for good.
    QMetaObject::invokeMethod(
        &app,
        [&] {
            if (args.at(1) == QLatin1String("wait"))
                waitFor(callback, bus, args.at(2));
            else
                handOver(callback, args.at(2));
        },
        Qt::QueuedConnection);
    return app.exec();
}
