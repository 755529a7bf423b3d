// nuvek-media-adapter: follows the MPRIS players on the session bus and prints the state of the
// current one as one JSON object per line, {"payload": {...}}, on standard output. Commands come
// as lines on standard input: "send <n>" (2 play/pause, 4 next, 5 previous, 6 shuffle) and
// "seek <microseconds>". It ends when its parent ends (parent-death signal, and the end of
// standard input) so it never outlives the application.
//
// Usage: nuvek-media-adapter stream [--no-diff] [--debounce=<ms>]

#include "MediaMonitor/ArtworkFetcher.h"
#include "MediaMonitor/Mpris.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <map>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

struct Player
{
    QString busName;
    QString owner; // unique connection name
    QString id;
    QVariantMap properties; // of the Player interface, unpacked
    quint64 playingSince = 0; // order in which players started playing; 0 = never
    quint64 touched = 0;      // order of the latest change
};

class Follower : public QObject
{
    Q_OBJECT
public:
    Follower(QDBusConnection bus, int debounceMs, bool diff)
        : m_bus(bus)
        , m_diff(diff)
    {
        m_debounce.setSingleShot(true);
        m_debounce.setInterval(debounceMs);
        connect(&m_debounce, &QTimer::timeout, this, &Follower::emitCurrent);

        m_bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
                      SLOT(onOwnerChanged(QString, QString, QString)));
        m_bus.connect(QString(), Mpris::objectPath, Mpris::propertiesInterface, QStringLiteral("PropertiesChanged"),
                      this, SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
        m_bus.connect(QString(), Mpris::objectPath, Mpris::playerInterface, QStringLiteral("Seeked"), this,
                      SLOT(onSeeked(qlonglong, QDBusMessage)));

        const QStringList names = m_bus.interface()->registeredServiceNames().value();
        for (const QString &name : names) {
            if (name.startsWith(Mpris::namePrefix))
                addPlayer(name, m_bus.interface()->serviceOwner(name).value());
        }
        schedule();
    }

    void command(const QByteArray &line)
    {
        const QList<QByteArray> parts = line.simplified().split(' ');
        Player *p = current();
        if (parts.size() != 2 || !p)
            return;
        bool ok = false;
        const qlonglong arg = parts[1].toLongLong(&ok);
        if (!ok)
            return;
        if (parts[0] == "send") {
            switch (arg) {
            case 2: call(*p, QStringLiteral("PlayPause"), {}); break;
            case 4: call(*p, QStringLiteral("Next"), {}); break;
            case 5: call(*p, QStringLiteral("Previous"), {}); break;
            case 6: {
                const bool shuffle = p->properties.value(QStringLiteral("Shuffle")).toBool();
                QDBusMessage set = QDBusMessage::createMethodCall(p->busName, Mpris::objectPath,
                                                                  Mpris::propertiesInterface, QStringLiteral("Set"));
                set << Mpris::playerInterface << QStringLiteral("Shuffle") << QVariant::fromValue(QDBusVariant(!shuffle));
                m_bus.asyncCall(set);
                break;
            }
            default: break;
            }
        } else if (parts[0] == "seek") {
            const QDBusObjectPath track = Mpris::trackId(p->properties);
            if (!track.path().isEmpty())
                call(*p, QStringLiteral("SetPosition"), {QVariant::fromValue(track), QVariant::fromValue(qint64(arg))});
        }
    }

private Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated,
                             const QDBusMessage &message)
    {
        if (interface != Mpris::playerInterface)
            return;
        for (auto &[name, p] : m_players) {
            if (p.owner != message.service())
                continue;
            const QVariantMap values = Mpris::unpack(changed);
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                p.properties.insert(it.key(), it.value());
            for (const QString &key : invalidated)
                p.properties.remove(key);
            touch(p);
        }
        schedule();
    }

    void onSeeked(qlonglong, const QDBusMessage &message)
    {
        for (auto &[name, p] : m_players) {
            if (p.owner == message.service())
                touch(p);
        }
        schedule();
    }

    void onOwnerChanged(const QString &name, const QString &, const QString &newOwner)
    {
        if (!name.startsWith(Mpris::namePrefix))
            return;
        m_players.erase(name);
        if (!newOwner.isEmpty())
            addPlayer(name, newOwner);
        schedule();
    }

private:
    void addPlayer(const QString &name, const QString &owner)
    {
        Player &p = m_players[name];
        p.busName = name;
        p.owner = owner;
        p.id = Mpris::playerId(name, QString());
        p.touched = ++m_order;
        getAll(name, Mpris::rootInterface, [this, name](const QVariantMap &props) {
            auto it = m_players.find(name);
            if (it == m_players.end())
                return;
            it->second.id = Mpris::playerId(name, props.value(QStringLiteral("DesktopEntry")).toString());
            schedule();
        });
        getAll(name, Mpris::playerInterface, [this, name](const QVariantMap &props) {
            auto it = m_players.find(name);
            if (it == m_players.end())
                return;
            for (auto p = props.cbegin(); p != props.cend(); ++p)
                it->second.properties.insert(p.key(), p.value());
            touch(it->second);
            schedule();
        });
    }

    void getAll(const QString &name, const QString &interface, std::function<void(const QVariantMap &)> done)
    {
        QDBusMessage msg = QDBusMessage::createMethodCall(name, Mpris::objectPath, Mpris::propertiesInterface,
                                                          QStringLiteral("GetAll"));
        msg << interface;
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(msg, 5000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, done] {
            watcher->deleteLater();
            QDBusPendingReply<QVariantMap> reply = *watcher;
            if (!reply.isError())
                done(Mpris::unpack(reply.value()));
        });
    }

    void call(const Player &p, const QString &method, const QVariantList &args)
    {
        QDBusMessage msg = QDBusMessage::createMethodCall(p.busName, Mpris::objectPath, Mpris::playerInterface, method);
        msg.setArguments(args);
        m_bus.asyncCall(msg);
    }

    void touch(Player &p)
    {
        p.touched = ++m_order;
        const bool playing = p.properties.value(QStringLiteral("PlaybackStatus")).toString() == QLatin1String("Playing");
        if (!playing)
            p.playingSince = 0;
        else if (p.playingSince == 0)
            p.playingSince = m_order;
    }

    // The player the desktop would regard as the media source: the one that most recently
    // started playing; when none plays, the one changed last.
    Player *current()
    {
        Player *best = nullptr;
        for (auto &[name, p] : m_players) {
            if (p.playingSince && (!best || p.playingSince > best->playingSince))
                best = &p;
        }
        if (best)
            return best;
        for (auto &[name, p] : m_players) {
            if (!best || p.touched > best->touched)
                best = &p;
        }
        return best;
    }

    void schedule() { m_debounce.start(); }

    void emitCurrent()
    {
        Player *p = current();
        if (!p) {
            print(QJsonObject());
            return;
        }
        // The position is not signalled while it runs; ask for it at the moment of the report.
        const QString name = p->busName;
        QDBusMessage msg = QDBusMessage::createMethodCall(name, Mpris::objectPath, Mpris::propertiesInterface,
                                                          QStringLiteral("Get"));
        msg << Mpris::playerInterface << QStringLiteral("Position");
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(msg, 5000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, name] {
            watcher->deleteLater();
            auto it = m_players.find(name);
            if (it == m_players.end())
                return;
            QDBusPendingReply<QDBusVariant> reply = *watcher;
            const qint64 position = reply.isError() ? 0 : reply.value().variant().toLongLong();
            report(it->second, position);
        });
    }

    void report(const Player &p, qint64 position)
    {
        MediaPayload payload = Mpris::playerFields(p.properties, position, QDateTime::currentDateTimeUtc());
        // The position is measured to the millisecond; a timestamp cut to whole seconds would
        // put the shown position up to a second off.
        payload.insert(QStringLiteral("timestamp"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
        payload.insert(QStringLiteral("bundleIdentifier"), p.id);
        payload.insert(QStringLiteral("shuffle"), p.properties.value(QStringLiteral("Shuffle")).toBool());
        const QString art = Mpris::artUrl(p.properties);
        if (!art.isEmpty()) {
            if (art == m_artUrl) {
                if (!m_artBase64.isEmpty())
                    payload.insert(QStringLiteral("artworkData"), m_artBase64);
            } else {
                m_artUrl = art;
                m_artBase64.clear();
                m_artwork.fetch(QUrl(art), [this, art](std::optional<QByteArray> bytes) {
                    if (art != m_artUrl || !bytes)
                        return;
                    m_artBase64 = QString::fromLatin1(bytes->toBase64());
                    schedule();
                });
            }
        }
        print(payload);
    }

    void print(const QJsonObject &payload)
    {
        if (m_diff && m_lastPrinted && *m_lastPrinted == payload)
            return;
        m_lastPrinted = payload;
        QByteArray line = QJsonDocument(QJsonObject{{QStringLiteral("payload"), payload}}).toJson(QJsonDocument::Compact);
        line.append('\n');
        fwrite(line.constData(), 1, size_t(line.size()), stdout);
        fflush(stdout);
    }

    QDBusConnection m_bus;
    bool m_diff;
    QTimer m_debounce;
    std::map<QString, Player> m_players;
    quint64 m_order = 0;
    ArtworkFetcher m_artwork;
    QString m_artUrl;
    QString m_artBase64;
    std::optional<QJsonObject> m_lastPrinted;
};

}

int main(int argc, char **argv)
{
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return 0; // the parent ended before the signal was armed

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) != QLatin1String("stream")) {
        fprintf(stderr, "usage: nuvek-media-adapter stream [--no-diff] [--debounce=<ms>]\n");
        return 2;
    }
    int debounce = 100;
    bool diff = true;
    for (const QString &a : args.mid(1)) {
        if (a == QLatin1String("--no-diff"))
            diff = false;
        else if (a.startsWith(QLatin1String("--debounce=")))
            debounce = std::clamp(a.mid(11).toInt(), 0, 10000);
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        fprintf(stderr, "nuvek-media-adapter: no session bus\n");
        return 1;
    }
    Follower follower(bus, debounce, diff);

    // Commands on standard input; its end means the application has gone.
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype lf;
        while ((lf = pending.indexOf('\n')) >= 0) {
            follower.command(pending.left(lf));
            pending.remove(0, lf + 1);
        }
        if (pending.size() > 4096)
            pending.clear(); // no command is that long
    });
    return app.exec();
}

#include "main.moc"
