#pragma once

#include "SessionStore/LocalStore.h"
#include "TimerFeature/AwayCheck.h"
#include "Support/FakeSleepMonitor.h"
#include "Support/ManualClock.h"

#include <QTest>

#include <memory>

// The real session service of an in-memory store, on a manual clock.
struct SessionFixture
{
    ManualClock clock;
    FakeSleepMonitor sleep;
    std::unique_ptr<LocalStore> store;

    SessionFixture()
    {
        auto opened = LocalStore::open(true, LocalStoreEnvironment{clock, &sleep, nullptr});
        if (opened)
            store = std::move(opened.value());
        else
            qFatal("in-memory store failed to open");
    }

    StoredSessionService &sessions() { return store->sessions(); }

    void start(std::optional<double> plan)
    {
        sessions().start(SessionDraft{std::nullopt, std::nullopt, std::nullopt, plan});
    }
    const SessionRecord *record() const
    {
        m_state = store->sessions().state();
        return runningRecord(m_state);
    }

private:
    mutable SessionState m_state;
};

using OptD = std::optional<double>;

// A check over the real session service, with a user whose last input the test moves.
struct AwayFixture : SessionFixture
{
    QDateTime lastInput = clock.now();
    bool idleKnown = true;
    std::unique_ptr<AwayCheck> check;

    AwayFixture()
    {
        check = std::make_unique<AwayCheck>(AwayCheckEnvironment{
            sessions(), clock,
            [this]() -> OptD {
                if (!idleKnown)
                    return std::nullopt;
                return TimeMath::secondsBetween(lastInput, clock.now());
            },
            &sleep});
    }
    double pausedTotal() const { return record() ? record()->pausedTotal : -1; }
    // The user touches the keyboard now.
    void input() { lastInput = clock.now(); }
    // Polls run every 5 s from the moment the session started (or resumed).
    QDateTime pollOrigin;
    void startSession(std::optional<double> plan)
    {
        start(plan);
        pollOrigin = clock.now();
    }
    // Moves to the next poll after now and runs it.
    void nextPoll()
    {
        const qint64 since = pollOrigin.msecsTo(clock.now());
        const qint64 step = qint64(AwayCheck::pollInterval * 1000);
        clock.advanceTo(pollOrigin.addMSecs((since / step + 1) * step));
    }
    // From a fresh start: the user works for `active` seconds, leaves for `away`, then comes back.
    void awayStretch(double active, double away)
    {
        clock.advance(active);
        input();
        clock.advance(away);
        input();
        nextPoll(); // finds the user back
    }
    // Opens a question about exactly `seconds` (at least 300) of idle time, the session running
    // and the check old enough for it.
    void ask(double seconds)
    {
        const qint64 since = pollOrigin.msecsTo(clock.now());
        const qint64 step = qint64(AwayCheck::pollInterval * 1000);
        const QDateTime poll = pollOrigin.addMSecs((since / step + 1) * step);
        lastInput = TimeMath::addSeconds(poll, -seconds);
        clock.advanceTo(poll);
        input();
        nextPoll();
    }
};
