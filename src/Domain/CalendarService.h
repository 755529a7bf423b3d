#pragma once

#include "Domain/AsyncStream.h"
#include "Domain/CalendarValues.h"
#include "Domain/Result.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>

#include <optional>

// Events of loaded months, keyed by the first instant of each month.
using CalendarMonths = QMap<QDateTime, QList<CalendarEvent>>;

// Connected Google calendars: accounts, events, the meetings stream and syncing. Every
// property is observable through its NOTIFY signal. Called on the main thread only; the
// asynchronous calls resume their caller there.
class CalendarService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<CalendarAccount> accounts READ accounts NOTIFY accountsChanged)
    Q_PROPERTY(QList<CalendarEvent> monthEvents READ monthEvents NOTIFY monthEventsChanged)
    Q_PROPERTY(CalendarMonths otherMonths READ otherMonths NOTIFY otherMonthsChanged)
    Q_PROPERTY(bool syncing READ syncing NOTIFY syncingChanged)
    Q_PROPERTY(bool syncFailed READ syncFailed NOTIFY syncFailedChanged)
    Q_PROPERTY(std::optional<QDateTime> lastSynced READ lastSynced NOTIFY lastSyncedChanged)
public:
    // The connected accounts.
    virtual QList<CalendarAccount> accounts() const = 0;

    // Signs a Google account in through the user's browser. On success the account is in
    // accounts() with needsSignIn false and, once meetings() has been requested, one sync of
    // all accounts has run. On failure the error is a description to show to the user. This
    // is the only call of any port that reports a failure.
    virtual QCoro::Task<Result<void>> addAccount() = 0;

    // Forgets the account (`id`, its e-mail address) and everything fetched for it.
    virtual void removeAccount(const QString &accountID) = 0;

    // Latest stream: only the most recent request receives values. Each value is the complete
    // list of meetings of all accounts, one copy per identity. Requesting it starts (or
    // restarts) the sync loop, so request it once.
    virtual AsyncStream<QList<Meeting>> meetings() = 0;

    // The current month's events from all accounts, one copy per identity.
    virtual QList<CalendarEvent> monthEvents() const = 0;

    // Months loaded with loadMonth().
    virtual CalendarMonths otherMonths() const = 0;

    // Fetches the month holding `month` for every signed-in account into otherMonths().
    virtual QCoro::Task<> loadMonth(const QDateTime &month) = 0;

    // A sync is running.
    virtual bool syncing() const = 0;
    // The last sync failed.
    virtual bool syncFailed() const = 0;
    // The time of the last successful sync.
    virtual std::optional<QDateTime> lastSynced() const = 0;

    // Runs one sync of all accounts; `userInitiated` is true when the user asked for it.
    virtual QCoro::Task<> sync(bool userInitiated) = 0;

Q_SIGNALS:
    void accountsChanged();
    void monthEventsChanged();
    void otherMonthsChanged();
    void syncingChanged();
    void syncFailedChanged();
    void lastSyncedChanged();

protected:
    explicit CalendarService(QObject *parent = nullptr)
        : QObject(parent)
    {
    }
};
