#include "MusicFeature/CallActivity.h"

#include "Domain/CallService.h"

#include <QCoro/QCoroTask>
#include <QPointer>

CallActivity::CallActivity(CallService &service, Clock &clock,
                           std::function<std::optional<QString>(const QString &)> title,
                           QObject *parent)
    : QObject(parent), m_service(service), m_clock(clock), m_title(std::move(title))
{
}

void CallActivity::update(std::optional<Call> value)
{
    const QDateTime now = m_clock.now();
    if (value && m_call && value->code == m_call->code && m_holdUntil.isValid() && now < m_holdUntil) {
        // The browser has not caught up with the press yet: keep what the user pressed.
        value->isMicMuted = m_call->isMicMuted;
        value->isCameraOff = m_call->isCameraOff;
    }
    if (value == m_call)
        return;

    std::optional<QDateTime> startedAt = m_startedAt;
    if (!value)
        startedAt.reset();
    else if (!m_call || m_call->code != value->code)
        startedAt = now;
    const bool startedChanged = startedAt != m_startedAt;
    m_startedAt = startedAt;
    m_call = std::move(value);
    if (startedChanged)
        Q_EMIT startedAtChanged();
    Q_EMIT callChanged();
}

void CallActivity::perform(CallAction action)
{
    if (m_call) {
        m_holdUntil = m_clock.now().addMSecs(qint64(holdDuration * 1000));
        Call pressed = *m_call;
        switch (action) {
        case CallAction::toggleMute:
            if (pressed.isMicMuted)
                pressed.isMicMuted = !*pressed.isMicMuted;
            break;
        case CallAction::toggleCamera:
            if (pressed.isCameraOff)
                pressed.isCameraOff = !*pressed.isCameraOff;
            break;
        case CallAction::leave:
            break; // the call goes when the service reports none
        }
        setCall(std::move(pressed));
    }
    m_service.perform(action);
}

void CallActivity::setSetupLater(bool later)
{
    if (m_setupLater == later)
        return;
    m_setupLater = later;
    Q_EMIT setupLaterChanged();
}

void CallActivity::setCall(std::optional<Call> call)
{
    if (call == m_call)
        return;
    m_call = std::move(call);
    Q_EMIT callChanged();
}

namespace {

QCoro::Task<> feedCalls(AsyncStream<std::optional<Call>> stream, QPointer<CallActivity> activity,
                        std::function<void()> focusCall, std::function<void(const QString &)> showGuide)
{
    while (true) {
        auto value = co_await stream.next();
        if (!value || !activity)
            co_return;
        const std::optional<Call> previous = activity->call();
        // The browser is taken before the update, which forgets the call that ended.
        const bool guide = !*value && activity->setupLater() && previous;
        const QString browser = previous ? previous->browser : QString();
        const bool arrives = !previous && value->has_value();
        const bool ends = !value->has_value();
        activity->update(std::move(*value));
        if (arrives && focusCall)
            focusCall();
        if (ends)
            activity->setSetupLater(false);
        if (guide && showGuide)
            showGuide(browser);
    }
}

} // namespace

void watchCalls(CallService &service, CallActivity &activity, std::function<void()> focusCall,
                std::function<void(const QString &browser)> showGuide)
{
    feedCalls(service.calls(), QPointer<CallActivity>(&activity), std::move(focusCall), std::move(showGuide));
}
