#pragma once

#include "Domain/CalendarService.h"

// A calendar service whose state the test sets; counts syncs and month loads.
class FakeCalendar final : public CalendarService
{
    Q_OBJECT
public:
    QList<CalendarAccount> accountList{{QStringLiteral("me@example.com"), false}};
    QList<CalendarEvent> month;
    CalendarMonths others;
    bool isSyncing = false;
    bool failed = false;
    std::optional<QDateTime> last;
    QList<bool> syncs; // userInitiated of each sync
    QList<QDateTime> loads;

    void setAccounts(QList<CalendarAccount> a)
    {
        accountList = std::move(a);
        Q_EMIT accountsChanged();
    }
    void setMonthEvents(QList<CalendarEvent> e)
    {
        month = std::move(e);
        Q_EMIT monthEventsChanged();
    }
    void setSyncState(bool syncing, bool syncFailed, std::optional<QDateTime> lastSynced)
    {
        isSyncing = syncing;
        failed = syncFailed;
        last = lastSynced;
        Q_EMIT syncingChanged();
        Q_EMIT syncFailedChanged();
        Q_EMIT lastSyncedChanged();
    }

    QList<CalendarAccount> accounts() const override { return accountList; }
    QCoro::Task<Result<void>> addAccount() override { co_return Result<void>(); }
    void removeAccount(const QString &) override {}
    AsyncStream<QList<Meeting>> meetings() override { return makeAsyncStream<QList<Meeting>>().first; }
    QList<CalendarEvent> monthEvents() const override { return month; }
    CalendarMonths otherMonths() const override { return others; }
    QCoro::Task<> loadMonth(const QDateTime &m) override
    {
        loads << m;
        co_return;
    }
    bool syncing() const override { return isSyncing; }
    bool syncFailed() const override { return failed; }
    std::optional<QDateTime> lastSynced() const override { return last; }
    QCoro::Task<> sync(bool userInitiated) override
    {
        syncs << userInitiated;
        co_return;
    }
};
