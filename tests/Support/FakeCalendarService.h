#pragma once

#include "Domain/CalendarService.h"
#include "Platform/Clock.h"

#include <QQueue>
#include <QStringList>

// A calendar service whose state the test sets; every change is published through its NOTIFY
// signal as the real service does. It records syncs, month loads, sign-ins and removals.
//
// addAccount ends with the next scripted outcome (success when none is queued); made with a
// clock, it first takes one second of it. A success adds `nextAccount`, or clears the sign-in
// mark of the account of that address. removeAccount removes at once.
class FakeCalendarService final : public CalendarService
{
    Q_OBJECT
public:
    FakeCalendarService() = default;
    explicit FakeCalendarService(Clock &clock)
        : m_clock(&clock)
    {
    }

    QList<CalendarAccount> list;
    QList<CalendarEvent> month;
    CalendarMonths others;
    bool isSyncing = false;
    bool failed = false;
    std::optional<QDateTime> last;

    QString nextAccount = QStringLiteral("new@example.com");
    QQueue<Result<void>> outcomes; // empty: success

    int addCalls = 0;
    QStringList removed;
    QList<bool> syncs; // userInitiated of each sync
    QList<QDateTime> loads;

    void setAccounts(QList<CalendarAccount> accounts);
    void setMonthEvents(QList<CalendarEvent> events);
    void setSyncState(bool syncing, bool syncFailed, std::optional<QDateTime> lastSynced);

    QList<CalendarAccount> accounts() const override { return list; }
    QCoro::Task<Result<void>> addAccount() override;
    void removeAccount(const QString &accountID) override;
    AsyncStream<QList<Meeting>> meetings() override { return makeAsyncStream<QList<Meeting>>().first; }
    QList<CalendarEvent> monthEvents() const override { return month; }
    CalendarMonths otherMonths() const override { return others; }
    QCoro::Task<> loadMonth(const QDateTime &month) override;
    bool syncing() const override { return isSyncing; }
    bool syncFailed() const override { return failed; }
    std::optional<QDateTime> lastSynced() const override { return last; }
    QCoro::Task<> sync(bool userInitiated) override;

private:
    Clock *m_clock = nullptr;
};
