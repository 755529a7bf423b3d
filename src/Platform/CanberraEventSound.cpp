#include "Platform/CanberraEventSound.h"

#include "Platform/LibraryFunctions.h"
#include "Platform/PulseLibrary.h"

#include <QLoggingCategory>

#include <canberra.h> // types and constants only: the program does not link libcanberra

#include <optional>
#include <utility>

Q_LOGGING_CATEGORY(lcSound, "app.nuvek.sound")

namespace {

// The longest wait for a sound server to answer; libpulse gives up sooner on a socket that is
// not there.
constexpr pa_usec_t serverAnswerLimit = 5 * PA_USEC_PER_SEC;

// Whether a sound server (PulseAudio, or PipeWire's pulse server) answers, without starting one.
// Without one libcanberra falls back to ALSA, whose default device on a desktop is that same
// server, or no device at all in a session without sound: it can play nothing there and writes
// each failure to standard error.
bool soundServerAnswers()
{
    if (!pa().loaded())
        return false;
    pa_mainloop *loop = pa().mainloop_new();
    if (!loop)
        return false;
    pa_context *context = pa().context_new(pa().mainloop_get_api(loop), "Nuvek");
    bool ready = false;
    if (context && pa().context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        pa_time_event *limit = pa().context_rttime_new(
            context, pa().rtclock_now() + serverAnswerLimit,
            [](pa_mainloop_api *api, pa_time_event *, const struct timeval *, void *) { api->quit(api, 1); }, nullptr);
        for (;;) {
            const pa_context_state_t state = pa().context_get_state(context);
            ready = state == PA_CONTEXT_READY;
            if (ready || !PA_CONTEXT_IS_GOOD(state) || pa().mainloop_iterate(loop, 1, nullptr) < 0)
                break;
        }
        if (limit)
            pa().mainloop_get_api(loop)->time_free(limit);
    }
    if (context) {
        pa().context_disconnect(context);
        pa().context_unref(context);
    }
    pa().mainloop_free(loop);
    return ready;
}

// libcanberra's functions, from libcanberra.so.0, loaded on the first play that finds a sound
// server: the library and the ones it brings (its Vorbis decoder, libltdl, libtdb) are then
// not mapped by a program that never plays a sound.
struct Canberra
{
    decltype(&::ca_context_create) create = nullptr;
    decltype(&::ca_context_destroy) destroy = nullptr;
    decltype(&::ca_context_change_props) changeProps = nullptr;
    decltype(&::ca_context_open) open = nullptr;
    decltype(&::ca_context_play) play = nullptr;
    decltype(&::ca_strerror) strerror = nullptr;
    QString error; // empty when every function is there

    static Canberra load()
    {
        return LibraryFunctions::load<Canberra>(QStringLiteral("canberra"), 0,
            [](LibraryFunctions &library, Canberra &canberra) {
                library.resolve("ca_context_create", canberra.create);
                library.resolve("ca_context_destroy", canberra.destroy);
                library.resolve("ca_context_change_props", canberra.changeProps);
                library.resolve("ca_context_open", canberra.open);
                library.resolve("ca_context_play", canberra.play);
                library.resolve("ca_strerror", canberra.strerror);
            });
    }
};

}

// Lives on the sound thread; every libcanberra call happens there.
class CanberraEventSound::Player : public QObject
{
public:
    Player(QString applicationName, QString applicationID)
        : m_applicationName(std::move(applicationName))
        , m_applicationID(std::move(applicationID))
    {
    }
    ~Player() override
    {
        if (m_context)
            m_canberra->destroy(m_context);
    }

    void play(const QByteArray &eventID)
    {
        if (!open())
            return;
        const int result = m_canberra->play(m_context, 0, CA_PROP_EVENT_ID, eventID.constData(), nullptr);
        if (result != CA_SUCCESS && !m_playFailureLogged) {
            m_playFailureLogged = true;
            qCInfo(lcSound) << "no event sound:" << m_canberra->strerror(result);
        }
    }

private:
    bool open()
    {
        if (m_context)
            return true;
        if (m_openFailed)
            return false;
        // Asked again at every play until one answers: a server may start later in the session.
        if (!soundServerAnswers()) {
            if (!std::exchange(m_toldNoServer, true))
                qCInfo(lcSound) << "no sound system: no sound server";
            return false;
        }
        if (!m_canberra)
            m_canberra = Canberra::load();
        if (!m_canberra->error.isEmpty()) {
            m_openFailed = true;
            qCInfo(lcSound).noquote() << "no sound system: libcanberra cannot be loaded:" << m_canberra->error;
            return false;
        }
        int result = m_canberra->create(&m_context);
        if (result == CA_SUCCESS) {
            m_canberra->changeProps(m_context, CA_PROP_APPLICATION_NAME, m_applicationName.toUtf8().constData(),
                                    CA_PROP_APPLICATION_ID, m_applicationID.toUtf8().constData(), nullptr);
            result = m_canberra->open(m_context);
        }
        if (result != CA_SUCCESS) {
            if (m_context)
                m_canberra->destroy(m_context);
            m_context = nullptr;
            m_openFailed = true;
            qCInfo(lcSound) << "no sound system:" << m_canberra->strerror(result);
            return false;
        }
        return true;
    }

    QString m_applicationName;
    QString m_applicationID;
    std::optional<Canberra> m_canberra;
    ca_context *m_context = nullptr;
    bool m_openFailed = false;
    bool m_toldNoServer = false;
    bool m_playFailureLogged = false;
};

CanberraEventSound::CanberraEventSound(QString applicationName, QString applicationID)
    : m_applicationName(std::move(applicationName))
    , m_applicationID(std::move(applicationID))
{
    m_thread.setObjectName(QStringLiteral("EventSound"));
}

CanberraEventSound::~CanberraEventSound()
{
    if (!m_player)
        return;
    m_thread.quit();
    m_thread.wait();
    // The thread has ended: nothing else touches the player now.
    delete m_player;
}

void CanberraEventSound::play(const QString &eventID)
{
    if (!m_player) {
        m_player = new Player(m_applicationName, m_applicationID);
        m_player->moveToThread(&m_thread);
        m_thread.start();
    }
    QMetaObject::invokeMethod(
        m_player, [player = m_player, id = eventID.toUtf8()] { player->play(id); }, Qt::QueuedConnection);
}
