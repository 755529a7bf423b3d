#include "Support/FakeCalendarService.h"

void FakeCalendarService::setAccounts(QList<CalendarAccount> accounts)
{
    list = std::move(accounts);
    Q_EMIT accountsChanged();
}

void FakeCalendarService::setMonthEvents(QList<CalendarEvent> events)
{
    month = std::move(events);
    Q_EMIT monthEventsChanged();
}

void FakeCalendarService::setSyncState(bool syncing, bool syncFailed, std::optional<QDateTime> lastSynced)
{
    isSyncing = syncing;
    failed = syncFailed;
    last = std::move(lastSynced);
    Q_EMIT syncingChanged();
    Q_EMIT syncFailedChanged();
    Q_EMIT lastSyncedChanged();
}

QCoro::Task<Result<void>> FakeCalendarService::addAccount()
{
    ++addCalls;
    if (m_clock)
        co_await m_clock->sleep(1);
    Result<void> outcome = outcomes.isEmpty() ? Result<void>() : outcomes.dequeue();
    if (outcome) {
        bool known = false;
        for (CalendarAccount &a : list) {
            if (a.id == nextAccount) {
                a.needsSignIn = false;
                known = true;
            }
        }
        if (!known)
            list << CalendarAccount{nextAccount, false};
        Q_EMIT accountsChanged();
    }
    co_return outcome;
}

void FakeCalendarService::removeAccount(const QString &accountID)
{
    removed << accountID;
    list.removeIf([&](const CalendarAccount &a) { return a.id == accountID; });
    Q_EMIT accountsChanged();
}

QCoro::Task<> FakeCalendarService::loadMonth(const QDateTime &month)
{
    loads << month;
    co_return;
}

QCoro::Task<> FakeCalendarService::sync(bool userInitiated)
{
    syncs << userInitiated;
    co_return;
}
