#pragma once

#include "Domain/SessionService.h"
#include "Platform/Clock.h"

#include <QDateTime>
#include <QObject>

#include <functional>
#include <optional>

class SleepMonitor;

// What the away check needs from the application.
struct AwayCheckEnvironment
{
    SessionService &sessions;
    Clock &clock;
    // Seconds since the user's last input of any kind (keyboard, pointer); none when the
    // desktop cannot tell. Asked once per poll.
    std::function<std::optional<double>()> idleSeconds;
    // Sleep and wake of the machine; may be absent.
    SleepMonitor *sleepMonitor = nullptr;
};

// Asks, after the user comes back from at least five minutes without input during a running
// work session, whether that time was work. "No" takes the idle seconds out of the session by
// adding them to its paused time; "Yes" leaves the session as it is; unanswered, the question
// closes by itself after 20 s.
//
// While a session runs unpaused the check polls every 5 s on the Clock (the first poll at once
// on the next turn after the session starts or resumes). With no session, or a paused one, nothing is scheduled:
// the question closes and the away stretch is forgotten. A poll takes the smaller of the
// input idle time and the time since the last wake (or since creation), so for 300 s after
// either no stretch can begin. While the user is away it keeps the largest reading; the first
// poll that finds the user back (idle below 300 s) opens the question with that reading. An
// idle stretch that ends in sleep is never asked about. A poll without an idle reading changes
// nothing. Main thread only; one check lives as long as the application.
class AwayCheck : public QObject
{
    Q_OBJECT
public:
    static constexpr double threshold = 300;   // seconds without input that count as away
    static constexpr double pollInterval = 5;  // seconds between polls while a session runs
    static constexpr double questionTime = 20; // seconds an unanswered question stays open

    explicit AwayCheck(AwayCheckEnvironment environment, QObject *parent = nullptr);
    ~AwayCheck() override;

    // The idle seconds being asked about; none while no question is open.
    std::optional<double> away() const { return m_away; }
    // The value most recently asked about; never cleared, so a closing card keeps its text.
    std::optional<double> lastAway() const { return m_lastAway; }

    // The "No" answer (active false) adds the seconds in away() to the running session's paused
    // time; "active" true adds nothing. Either way the question closes.
    void answer(bool active);
    // The "Yes" answer: closes the question; the session is not touched.
    void dismiss();

    // Whether polls are scheduled (a session runs unpaused).
    bool isPolling() const { return m_polling; }

Q_SIGNALS:
    void awayChanged();
    void lastAwayChanged();

private:
    void followState();
    void poll();
    void reset();
    void closeQuestion();
    void setAway(std::optional<double> away);

    AwayCheckEnvironment m_env;
    std::optional<double> m_away;
    std::optional<double> m_lastAway;
    double m_longest = 0; // largest reading of the current away stretch; 0 = no stretch
    QDateTime m_lastWake;
    bool m_polling = false;
    ClockTimer m_nextPoll;
    ClockTimer m_close;
};
