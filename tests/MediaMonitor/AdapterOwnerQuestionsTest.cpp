// How many questions for the owners of the players' names the real adapter program has on their
// way at once. Its bus is a stand-in in this process that holds every question and answers only
// at marks: a Ping it sends the adapter, whose answer comes after every question the adapter
// sent before it had read the Ping (one connection keeps its order, and the adapter reads one
// message at a time). So at each mark the stand-in holds exactly what the adapter has on its way,
// whatever the machine's speed.

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>
#include <systemd/sd-id128.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What the adapter may have on its way at once.
constexpr size_t kLimit = 256;
// Players' names on the bus at the adapter's start: more than two rounds of the limit.
constexpr int kPlayers = 600;

// A session bus of one connection: answers Hello, AddMatch and ListNames at once and holds
// GetNameOwner until the next mark.
class StandInBus
{
public:
    explicit StandInBus(std::vector<std::string> names)
        : m_names(std::move(names))
    {
        sd_event_new(&m_loop);
    }
    ~StandInBus()
    {
        for (sd_bus_message *m : m_held)
            sd_bus_message_unref(m);
        sd_bus_flush_close_unref(m_bus);
        sd_event_unref(m_loop);
    }

    // Serves the connection on `fd` until every name was asked and answered, a mark found more
    // than the limit on their way, or `deadline` passed; what went wrong, or nothing.
    QString serve(int fd, const QDeadlineTimer &deadline)
    {
        sd_id128_t id;
        if (sd_id128_randomize(&id) < 0 || sd_bus_new(&m_bus) < 0 || sd_bus_set_fd(m_bus, fd, fd) < 0
            || sd_bus_set_server(m_bus, 1, id) < 0 || sd_bus_add_filter(m_bus, nullptr, &onMessage, this) < 0
            || sd_bus_attach_event(m_bus, m_loop, SD_EVENT_PRIORITY_NORMAL) < 0 || sd_bus_start(m_bus) < 0)
            return QStringLiteral("the stand-in bus did not start");
        while (!m_done) {
            if (sd_bus_is_open(m_bus) <= 0)
                return QStringLiteral("the adapter left the bus");
            if (deadline.hasExpired())
                return QStringLiteral("the adapter stopped asking after %1 of %2 names")
                    .arg(m_asked.size())
                    .arg(m_names.size());
            if (sd_event_run(m_loop, 100'000) < 0)
                return QStringLiteral("the stand-in bus's loop failed");
        }
        return m_error;
    }

    size_t most() const { return m_most; }
    const std::map<std::string, int> &asked() const { return m_asked; }

private:
    static int onMessage(sd_bus_message *m, void *userdata, sd_bus_error *)
    {
        auto *self = static_cast<StandInBus *>(userdata);
        if (!sd_bus_message_is_method_call(m, nullptr, nullptr))
            return 0;
        if (sd_bus_message_is_method_call(m, "org.freedesktop.DBus", "Hello"))
            return sd_bus_reply_method_return(m, "s", ":1.1");
        if (sd_bus_message_is_method_call(m, "org.freedesktop.DBus", "AddMatch"))
            return sd_bus_reply_method_return(m, "");
        if (sd_bus_message_is_method_call(m, "org.freedesktop.DBus", "ListNames")) {
            sd_bus_message *reply = nullptr;
            sd_bus_message_new_method_return(m, &reply);
            sd_bus_message_open_container(reply, 'a', "s");
            for (const std::string &name : self->m_names)
                sd_bus_message_append_basic(reply, 's', name.c_str());
            sd_bus_message_close_container(reply);
            sd_bus_send(nullptr, reply, nullptr);
            sd_bus_message_unref(reply);
            self->mark();
            return 1;
        }
        if (sd_bus_message_is_method_call(m, "org.freedesktop.DBus", "GetNameOwner")) {
            const char *name = nullptr;
            if (sd_bus_message_read(m, "s", &name) >= 0 && name)
                ++self->m_asked[name];
            self->m_held.push_back(sd_bus_message_ref(m));
            return 1;
        }
        return sd_bus_reply_method_errorf(m, SD_BUS_ERROR_UNKNOWN_METHOD, "not on this bus");
    }

    void mark()
    {
        if (sd_bus_call_method_async(m_bus, nullptr, nullptr, "/", "org.freedesktop.DBus.Peer", "Ping", &onMarked,
                                     this, "")
            < 0)
            finish(QStringLiteral("no mark could be sent"));
    }

    static int onMarked(sd_bus_message *m, void *userdata, sd_bus_error *)
    {
        auto *self = static_cast<StandInBus *>(userdata);
        if (sd_bus_message_is_method_error(m, nullptr)) {
            self->finish(QStringLiteral("the adapter did not answer a mark"));
            return 0;
        }
        self->m_most = std::max(self->m_most, self->m_held.size());
        if (self->m_held.size() > kLimit) {
            self->finish(QStringLiteral("%1 questions on their way at once").arg(self->m_held.size()));
        } else if (self->m_held.empty()) {
            self->finish({}); // asked all it is going to ask
        } else {
            for (sd_bus_message *held : self->m_held) {
                sd_bus_reply_method_errorf(held, "org.freedesktop.DBus.Error.NameHasNoOwner", "no owner");
                sd_bus_message_unref(held);
            }
            self->m_held.clear();
            self->mark();
        }
        return 0;
    }

    void finish(QString error)
    {
        m_error = std::move(error);
        m_done = true;
    }

    std::vector<std::string> m_names;
    sd_event *m_loop = nullptr;
    sd_bus *m_bus = nullptr;
    std::vector<sd_bus_message *> m_held;
    std::map<std::string, int> m_asked;
    size_t m_most = 0;
    bool m_done = false;
    QString m_error;
};

// A listening socket at `path`; -1 on failure.
int listenAt(const QByteArray &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) < 0 || listen(fd, 1) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The connection that comes on `listener` before `deadline`; -1 when none does.
int acceptBefore(int listener, const QDeadlineTimer &deadline)
{
    pollfd waiting{listener, POLLIN, 0};
    while (poll(&waiting, 1, int(std::max<qint64>(deadline.remainingTime(), 0))) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return (waiting.revents & POLLIN) ? accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
}

} // namespace

class AdapterOwnerQuestionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void ownersAskedAFewHundredAtATime();
};

void AdapterOwnerQuestionsTest::ownersAskedAFewHundredAtATime()
{
    // Thousands sent at once outlived their time limit before a loaded machine read their answers:
    // the adapter keeps 256 on their way, and asks every name there at its start once.
    std::vector<std::string> names{"org.freedesktop.DBus", ":1.1", "org.example.NotAPlayer"};
    for (int i = 0; i < kPlayers; ++i)
        names.push_back("org.mpris.MediaPlayer2.player" + std::to_string(i));
    StandInBus bus(names);

    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("bus")));
    const int listener = listenAt(path);
    QVERIFY(listener >= 0);
    QProcess adapter;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + QFile::decodeName(path));
    adapter.setProcessEnvironment(env);
    adapter.setProcessChannelMode(QProcess::ForwardedChannels);
    adapter.start(QStringLiteral(MEDIA_ADAPTER), {QStringLiteral("stream")});
    QVERIFY(adapter.waitForStarted());

    // A guard against a hang only: every step waits for the adapter's own messages.
    const QDeadlineTimer deadline(60'000);
    const int connection = acceptBefore(listener, deadline);
    close(listener);
    QVERIFY2(connection >= 0, "the adapter did not connect");
    const QString error = bus.serve(connection, deadline);
    adapter.closeWriteChannel();
    QVERIFY(adapter.waitForFinished(10'000));

    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(bus.most(), kLimit);
    QCOMPARE(bus.asked().size(), size_t(kPlayers));
    for (const auto &[name, times] : bus.asked()) {
        QVERIFY2(name.starts_with("org.mpris.MediaPlayer2.player"), name.c_str());
        QCOMPARE(times, 1);
    }
}

QTEST_GUILESS_MAIN(AdapterOwnerQuestionsTest)
#include "AdapterOwnerQuestionsTest.moc"
