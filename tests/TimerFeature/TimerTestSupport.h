#pragma once

#include "SessionStore/LocalStore.h"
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
