#include "BusPeer.h"

#include "Platform/DBusInstanceRegistry.h"
#include "Platform/DBusNotificationBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSocketNotifier>
#include <QTextStream>

#include <QCoro/QCoroTask>

#include <memory>
#include <unistd.h>

namespace {

struct Peer
{
    explicit Peer(const QString &path)
        : bus(QDBusConnection::sessionBus(), path)
    {
    }
    DBusNotificationBus bus;
    std::unique_ptr<DBusInstanceRegistry> registry;
    QByteArray input;
};

void answer(const QString &line)
{
    QTextStream(stdout) << line << Qt::endl;
}

QCoro::Task<> run(Peer &peer, QStringList words)
{
    const QString command = words.value(0);
    if (command == QLatin1String("exit")) {
        ::_exit(0);
    } else if (command == QLatin1String("post") && words.size() >= 2) {
        const std::optional<QString> object = words.size() > 2 ? std::optional(words.mid(2).join(' ')) : std::nullopt;
        const bool ok = peer.bus.post(words.at(1), object);
        co_await peer.bus.flush();
        answer(ok ? QStringLiteral("ok") : QStringLiteral("failed"));
    } else if (command == QLatin1String("claim") && words.size() == 3) {
        peer.registry = std::make_unique<DBusInstanceRegistry>(
            QDBusConnection::sessionBus(), words.at(1), QStringList{QStringLiteral("Notch"), QStringLiteral("Settings")},
            QStringLiteral("/app/nuvek/Test/Instance"));
        answer(peer.registry->claim(words.at(2)) ? QStringLiteral("ok") : QStringLiteral("failed"));
    } else if (command == QLatin1String("quit") && words.size() == 3) {
        auto message = QDBusMessage::createMethodCall(words.at(1), words.at(2), QStringLiteral("app.nuvek.Instance"),
                                                      QStringLiteral("Quit"));
        QDBusConnection::sessionBus().send(message);
        co_await peer.bus.flush();
        answer(QStringLiteral("ok"));
    } else {
        answer(QStringLiteral("failed"));
    }
}

}

int runBusPeer(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Notifications go out from the object path given as an argument ("/app/nuvek/Test" by default).
    QString path = QStringLiteral("/app/nuvek/Test");
    for (const QString &argument : app.arguments().mid(1)) {
        if (argument.startsWith(QLatin1Char('/')))
            path = argument;
    }
    Peer peer(path);
    answer(QStringLiteral("ready ") + QDBusConnection::sessionBus().baseService());
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&peer] {
        char buffer[1024];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            ::_exit(0);
        peer.input.append(buffer, n);
        qsizetype end;
        while ((end = peer.input.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(peer.input.left(end));
            peer.input.remove(0, end + 1);
            run(peer, line.split(QLatin1Char(' ')));
        }
    });
    return app.exec();
}
