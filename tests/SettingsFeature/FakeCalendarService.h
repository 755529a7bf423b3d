#pragma once

#include "Domain/CalendarService.h"
#include "Platform/Clock.h"

#include <QQueue>

// A calendar service with a scripted account list. addAccount takes one second of the given
// clock and then ends with the next scripted outcome (success by default): a success adds
// `nextAccount` or clears the mark of the account of that address. removeAccount removes at
// once. Both publish the list as the real service does.
class FakeCalendarService final : public CalendarService
{
    Q_OBJECT
public:
    explicit FakeCalendarService(Clock &clock)
        : m_clock(clock)
    {
    }

    QList<CalendarAccount> list;
    QString nextAccount = QStringLiteral("new@example.com");
    QQueue<Result<void>> outcomes; // empty: success
    int addCalls = 0;
    QStringList removed;

    void setAccounts(QList<CalendarAccount> accounts)
    {
        list = std::move(accounts);
        Q_EMIT accountsChanged();
    }

    QList<CalendarAccount> accounts() const override { return list; }
    QCoro::Task<Result<void>> addAccount() override;
    void removeAccount(const QString &accountID) override;

    AsyncStream<QList<Meeting>> meetings() override { return makeAsyncStream<QList<Meeting>>().first; }
    QList<CalendarEvent> monthEvents() const override { return {}; }
    CalendarMonths otherMonths() const override { return {}; }
    QCoro::Task<> loadMonth(const QDateTime &) override { co_return; }
    bool syncing() const override { return false; }
    bool syncFailed() const override { return false; }
    std::optional<QDateTime> lastSynced() const override { return std::nullopt; }
    QCoro::Task<> sync(bool) override { co_return; }

private:
    Clock &m_clock;
};

inline QCoro::Task<Result<void>> FakeCalendarService::addAccount()
{
    ++addCalls;
    co_await m_clock.sleep(1);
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

inline void FakeCalendarService::removeAccount(const QString &accountID)
{
    removed << accountID;
    list.removeIf([&](const CalendarAccount &a) { return a.id == accountID; });
    Q_EMIT accountsChanged();
}
