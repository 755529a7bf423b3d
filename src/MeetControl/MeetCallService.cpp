#include "MeetControl/MeetCallService.h"

#include "MeetControl/MicrophoneWatch.h"
#include "Platform/CancellableSleep.h"
#include "Platform/DefaultsStore.h"

MeetCallService::MeetCallService(Dependencies deps)
    : m_deps(std::move(deps))
    , m_meet(m_deps.bridge)
{
    if (m_deps.microphones) {
        m_mics = m_deps.microphones->browserStreams();
        m_micConnection = QObject::connect(m_deps.microphones, &MicrophoneWatch::changed, m_deps.microphones,
                                           [this] { microphonesChanged(); });
    }
}

MeetCallService::~MeetCallService()
{
    m_life.cancel();
    QObject::disconnect(m_micConnection);
}

AsyncStream<std::optional<Call>> MeetCallService::calls()
{
    auto stream = m_stream.request();
    m_requested = true;
    restartPollLoop();
    return stream;
}

void MeetCallService::microphonesChanged()
{
    const QSet<quint32> now = m_deps.microphones->browserStreams();
    // Only a browser that starts recording is news; one that stops waits for the next poll.
    const bool started = !(now - m_mics).isEmpty();
    m_mics = now;
    if (started && m_requested)
        restartPollLoop();
}

void MeetCallService::restartPollLoop()
{
    pollLoop(++m_generation);
}

QCoro::Task<> MeetCallService::pollLoop(quint64 generation)
{
    const CancelToken life = m_life;
    while (!life.isCancelled() && generation == m_generation) {
        co_await poll();
        if (life.isCancelled() || generation != m_generation)
            co_return;
        const double pause = m_last ? callPause : (m_mics.isEmpty() ? idlePause : callPause);
        co_await sleepUnlessCancelled(m_deps.clock, pause, life);
    }
}

QCoro::Task<> MeetCallService::poll()
{
    const CancelToken life = m_life;
    if (!m_deps.defaults.boolForKey(QStringLiteral("onboarding.done")))
        co_return;
    QList<MeetBrowser> running;
    QList<MeetBrowser> permitted;
    for (MeetBrowser browser : MeetBrowsers::all()) {
        const auto kind = MeetBrowsers::bridgeKind(browser, m_deps.bridge);
        if (!kind || !m_deps.bridge.isRunning(*kind))
            continue;
        running << browser;
        if (m_deps.permission && m_deps.permission(MeetBrowsers::bundleId(browser)) == true)
            permitted << browser;
    }
    const QList<MeetCall> tabs = co_await m_meet.scanMeetTabs(permitted);
    if (life.isCancelled())
        co_return;
    std::optional<MeetCall> chosen;
    for (const MeetCall &tab : tabs) {
        // A tab the extension cannot script is shown only while a browser records, i.e. the
        // user is most likely in that call.
        if (!tab.isScriptingOff || !m_mics.isEmpty()) {
            chosen = tab;
            break;
        }
    }
    m_last = chosen;
    std::optional<Call> value;
    if (chosen) {
        value = Call{chosen->code, MeetBrowsers::guideBrowser(chosen->browser, m_deps.bridge).name(), chosen->isMicMuted, chosen->isCameraOff,
                     chosen->isScriptingOff ? std::optional<CallSetup>(CallSetup::javascript) : std::nullopt};
    } else {
        std::optional<MeetBrowser> lacking;
        for (MeetBrowser b : running) {
            if (!permitted.contains(b)) {
                lacking = b;
                break;
            }
        }
        const std::optional<QString> code = m_deps.meetingNow ? m_deps.meetingNow() : std::nullopt;
        if (code && lacking)
            value = Call{*code, MeetBrowsers::guideBrowser(*lacking, m_deps.bridge).name(), std::nullopt, std::nullopt, CallSetup::access};
    }
    if (m_requested)
        m_stream.send(value);
}

void MeetCallService::perform(CallAction action)
{
    if (!m_last)
        return;
    const auto kind = MeetBrowsers::bridgeKind(m_last->browser, m_deps.bridge);
    if (!kind || !m_deps.bridge.isRunning(*kind))
        return;
    performTask(action, *m_last);
}

QCoro::Task<> MeetCallService::performTask(CallAction action, MeetCall call)
{
    const CancelToken life = m_life;
    const MeetAction meetAction = action == CallAction::toggleMute     ? MeetAction::toggleMute
                                  : action == CallAction::toggleCamera ? MeetAction::toggleCamera
                                                                       : MeetAction::leave;
    co_await m_meet.perform(meetAction, call);
    if (life.isCancelled())
        co_return;
    co_await sleepUnlessCancelled(m_deps.clock, recheckAfterCommand, life);
    if (life.isCancelled())
        co_return;
    co_await poll();
}
