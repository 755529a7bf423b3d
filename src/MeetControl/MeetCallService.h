#pragma once

#include "Domain/CallService.h"
#include "MeetControl/MeetController.h"
#include "Platform/CancelToken.h"
#include "Platform/Clock.h"

#include <QSet>

#include <functional>
#include <memory>

class DefaultsStore;
class MicrophoneWatch;

// The call service: finds the Meet call to show among the tabs of the running browsers whose
// extension is connected, publishes it on every poll, and carries out mute, camera and leave.
//
// Polls run every 2 s while a call is shown or a browser records from a microphone, every 10 s
// otherwise, and at once when a browser starts recording. Nothing is polled before calls() is
// requested, and polls publish nothing until "onboarding.done" is true.
class MeetCallService final : public CallService
{
public:
    struct Dependencies
    {
        BrowserBridge &bridge;
        Clock &clock;
        DefaultsStore &defaults;
        // May be null: then no browser is ever seen recording.
        MicrophoneWatch *microphones = nullptr;
        // BrowserAccess::permission: whether the browser with that bundle identifier may be
        // scripted (true), refused (false) or unknown (none).
        std::function<std::optional<bool>(const QString &bundleId)> permission;
        // The Meet code of the calendar meeting running now.
        std::function<std::optional<QString>()> meetingNow;
    };

    explicit MeetCallService(Dependencies deps);
    ~MeetCallService() override;

    AsyncStream<std::optional<Call>> calls() override;
    void perform(CallAction action) override;

    // The tab chosen by the last poll.
    const std::optional<MeetCall> &last() const { return m_last; }

    static constexpr double callPause = 2.0;
    static constexpr double idlePause = 10.0;
    static constexpr double recheckAfterCommand = 1.2;

private:
    void microphonesChanged();
    void restartPollLoop();
    QCoro::Task<> pollLoop(quint64 generation);
    QCoro::Task<> poll();
    QCoro::Task<> performTask(CallAction action, MeetCall call);

    Dependencies m_deps;
    MeetController m_meet;
    std::optional<MeetCall> m_last;
    LatestStream<std::optional<Call>> m_stream;
    bool m_requested = false;
    quint64 m_generation = 0;
    QSet<quint32> m_mics;
    // Cancelled first thing in the destructor: the poll loop's pause and the recheck after a
    // command end inside that cancel(), so no coroutine is left waiting behind the service.
    CancelToken m_life = CancelToken::make();
    QMetaObject::Connection m_micConnection;
};
