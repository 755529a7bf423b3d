#pragma once

#include "Domain/MediaValues.h"
#include "Platform/Clock.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

class CallService;

// The browser call the notch shows: the call, when it started, and whether the user chose to
// set call control up after it. A press of mute or camera shows its effect at once and holds it
// for holdDuration against the service's polled values, which lag behind the browser.
//
// Properties notify only when their value changes. Main thread only.
class CallActivity : public QObject
{
    Q_OBJECT
public:
    static constexpr double holdDuration = 2.0;

    // `title` answers the calendar meeting's title for a meeting code, or none.
    CallActivity(CallService &service, Clock &clock,
                 std::function<std::optional<QString>(const QString &code)> title,
                 QObject *parent = nullptr);

    // Every value of the call service's stream, in order.
    void update(std::optional<Call> value);
    // A press of a call control: the shown state changes at once (an unreadable state stays
    // unreadable) and the action always goes to the service, also when no call is shown.
    void perform(CallAction action);

    const std::optional<Call> &call() const { return m_call; }
    // When the shown call (by its code) first appeared; none without a call.
    const std::optional<QDateTime> &startedAt() const { return m_startedAt; }
    bool setupLater() const { return m_setupLater; }
    void setSetupLater(bool later);
    std::optional<QString> title(const QString &code) const { return m_title ? m_title(code) : std::nullopt; }
    CallService &service() const { return m_service; }

Q_SIGNALS:
    void callChanged();
    void startedAtChanged();
    void setupLaterChanged();

private:
    void setCall(std::optional<Call> call);

    CallService &m_service;
    Clock &m_clock;
    std::function<std::optional<QString>(const QString &)> m_title;
    std::optional<Call> m_call;
    std::optional<QDateTime> m_startedAt;
    bool m_setupLater = false;
    QDateTime m_holdUntil;
};

// Feeds every value of `service`'s call stream to `activity` until the stream ends or the
// activity is destroyed, with the call rule around each value:
// - the first call after none calls `focusCall`, so the next opening of the notch shows it;
// - a call that ends while the user chose to set call control up later clears that choice and
//   then calls `showGuide` with the browser name of the call that ended.
// Requests the stream, which starts the call service's polling: call once.
void watchCalls(CallService &service, CallActivity &activity, std::function<void()> focusCall,
                std::function<void(const QString &browser)> showGuide);
