#include "Platform/CanberraEventSound.h"

#include <QLoggingCategory>

#include <canberra.h>

Q_LOGGING_CATEGORY(lcSound, "app.nuvek.sound")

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
