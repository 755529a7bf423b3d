#include "Platform/CanberraEventSound.h"

#include <QLoggingCategory>

#include <canberra.h>
#include <pulse/pulseaudio.h>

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
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop)
        return false;
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Nuvek");
    bool ready = false;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        pa_time_event *limit = pa_context_rttime_new(
            context, pa_rtclock_now() + serverAnswerLimit,
            [](pa_mainloop_api *api, pa_time_event *, const struct timeval *, void *) { api->quit(api, 1); }, nullptr);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            ready = state == PA_CONTEXT_READY;
            if (ready || !PA_CONTEXT_IS_GOOD(state) || pa_mainloop_iterate(loop, 1, nullptr) < 0)
                break;
        }
        if (limit)
            pa_mainloop_get_api(loop)->time_free(limit);
    }
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return ready;
}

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
            ca_context_destroy(m_context);
    }

    void play(const QByteArray &eventID)
    {
        if (!open())
            return;
        const int result = ca_context_play(m_context, 0, CA_PROP_EVENT_ID, eventID.constData(), nullptr);
        if (result != CA_SUCCESS && !m_playFailureLogged) {
            m_playFailureLogged = true;
            qCInfo(lcSound) << "no event sound:" << ca_strerror(result);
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
        int result = ca_context_create(&m_context);
        if (result == CA_SUCCESS) {
            ca_context_change_props(m_context, CA_PROP_APPLICATION_NAME, m_applicationName.toUtf8().constData(),
                                    CA_PROP_APPLICATION_ID, m_applicationID.toUtf8().constData(), nullptr);
            result = ca_context_open(m_context);
        }
        if (result != CA_SUCCESS) {
            if (m_context)
                ca_context_destroy(m_context);
            m_context = nullptr;
            m_openFailed = true;
            qCInfo(lcSound) << "no sound system:" << ca_strerror(result);
            return false;
        }
        return true;
    }

    QString m_applicationName;
    QString m_applicationID;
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
