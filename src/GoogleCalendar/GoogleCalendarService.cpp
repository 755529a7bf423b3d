#include "GoogleCalendar/GoogleCalendarService.h"

#include "GoogleCalendar/BrowserCallback.h"
#include "GoogleCalendar/CalendarLog.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"

namespace {
const QString accountsKey = QStringLiteral("calendar.accounts");
const QString lastSyncedKey = QStringLiteral("calendar.lastSynced");

// "calendar.lastSynced" is a date value: seconds since 2001-01-01 00:00:00 UTC, as a real.
std::optional<QDateTime> storedDate(const QVariant &value)
{
    const int type = value.metaType().id();
    if (type != QMetaType::Double && type != QMetaType::LongLong && type != QMetaType::Int)
        return std::nullopt;
    return TimeMath::fromSecondsSinceReference(value.toDouble());
}

// The e-mail addresses of a stored account list; none when it is not a list of texts.
QStringList storedEmails(const QVariant &value)
{
    QStringList emails;
    if (value.metaType().id() != QMetaType::QVariantList)
        return emails;
    for (const QVariant &element : value.toList()) {
        if (element.metaType().id() != QMetaType::QString)
            return {};
        emails << element.toString();
    }
    return emails;
}
}

GoogleCalendarService::GoogleCalendarService(GoogleCalendarDependencies deps, QString clientID, QObject *parent)
    : CalendarService(parent)
    , m_clock(deps.clock)
    , m_defaults(deps.defaults)
    , m_browser(deps.browser)
    , m_sleep(deps.sleep)
    , m_network(deps.network)
    , m_timeZone(std::move(deps.timeZone))
    , m_http(deps.networkAccess, deps.clock)
    , m_auth(std::move(clientID), m_http, deps.browser, deps.endpoints)
    , m_tokens(deps.secrets)
    , m_api(m_http, deps.clock, deps.endpoints.calendarAPI)
{
    m_lastSynced = storedDate(m_defaults.objectForKey(lastSyncedKey));
    // The secret store answers asynchronously, so the list is complete shortly after
    // construction; everything that depends on it awaits ready().
    initialLoad();
}

GoogleCalendarService::~GoogleCalendarService()
{
    // The work still waiting ends here, each coroutine resumed inside cancel() and returning
    // without touching the service: the sync loop's pause, callers of ready(), month loads and
    // a running pass (their requests are aborted). A sign-in waiting for its redirect ends
    // with m_auth.
    m_life.cancel();
    m_passCancel.cancel();
}

QCoro::Task<> GoogleCalendarService::initialLoad()
{
    const CancelToken life = m_life;
    const QList<CalendarAccount> loaded = co_await loadAccounts();
    if (life.isCancelled())
        co_return;
    setAccounts(loaded);
    m_loaded = true;
    for (const auto &waiter : std::exchange(m_loadWaiters, {}))
        waiter.complete(true);
}

QCoro::Task<> GoogleCalendarService::ready()
{
    if (m_loaded)
        co_return;
    Completion<bool> loaded;
    m_loadWaiters.push_back(loaded);
    // Also ends when the service goes; callers check for that.
    co_await loaded.wait(m_life);
}

QTimeZone GoogleCalendarService::timeZone() const
{
    return m_timeZone ? m_timeZone() : QTimeZone::systemTimeZone();
}

QStringList GoogleCalendarService::accountIDs() const
{
    QStringList ids;
    for (const CalendarAccount &account : m_accounts)
        ids << account.id;
    return ids;
}

bool GoogleCalendarService::isConnected(const QString &email) const
{
    return std::any_of(m_accounts.begin(), m_accounts.end(), [&](const CalendarAccount &a) { return a.id == email; });
}

QCoro::Task<QList<CalendarAccount>> GoogleCalendarService::loadAccounts()
{
    const QStringList emails = storedEmails(m_defaults.objectForKey(accountsKey));
    const CancelToken life = m_life;
    QList<CalendarAccount> accounts;
    for (const QString &email : emails) {
        const auto token = co_await m_tokens.readRefreshToken(email);
        if (life.isCancelled())
            co_return accounts;
        // A failed read counts as signed in: the next pass meets the same error and reports it.
        accounts.append(CalendarAccount{email, token.ok() && !token.value().has_value()});
    }
    co_return accounts;
}

void GoogleCalendarService::saveAccount(const QString &email, bool needsSignIn)
{
    QList<CalendarAccount> accounts = m_accounts;
    const auto it = std::find_if(accounts.begin(), accounts.end(), [&](const CalendarAccount &a) { return a.id == email; });
    if (it != accounts.end())
        *it = CalendarAccount{email, needsSignIn};
    else
        accounts.append(CalendarAccount{email, needsSignIn});
    setAccounts(accounts, true);
    // The stored list has no sign-in marks: only a signed-in account is added to it. Marking
    // an account that the other instance removed meanwhile must not bring it back.
    if (!needsSignIn)
        storeAccountChange(email, true);
}

void GoogleCalendarService::storeAccountChange(const QString &email, bool present)
{
    // The other instance may have changed the stored list since this one read it, so the
    // change is made to the list in the file, under its lock, and touches only this account.
    m_defaults.update(accountsKey, [email, present](const QVariant &current) {
        QStringList emails = storedEmails(current);
        if (!present)
            emails.removeAll(email);
        else if (!emails.contains(email))
            emails.append(email);
        return QVariant(emails);
    });
}

QCoro::Task<Result<void>> GoogleCalendarService::addAccount()
{
    const CancelToken life = m_life;
    co_await ready();
    if (life.isCancelled())
        co_return Failure{QString()};
    const auto signIn = co_await m_auth.signIn();
    if (life.isCancelled())
        co_return Failure{QString()};
    if (!signIn) {
        // A sign-in that a newer one replaced has nothing to tell the user.
        co_return Failure{signIn.error().isCancellation() ? QString() : signIn.error().description()};
    }
    const auto saved = co_await m_tokens.saveRefreshToken(signIn->refreshToken, signIn->email);
    if (life.isCancelled())
        co_return Failure{QString()};
    if (!saved)
        co_return Failure{saved.error().description()};
    saveAccount(signIn->email, false);
    if (m_streamRequested)
        co_await sync(false);
    co_return Result<void>();
}

void GoogleCalendarService::forgetAccount(const QString &email)
{
    QList<CalendarAccount> accounts = m_accounts;
    accounts.removeIf([&](const CalendarAccount &a) { return a.id == email; });
    setAccounts(accounts, true);
    m_lists.remove(email);
    m_monthLists.remove(email);
    m_otherMonthLists.clear();
    setOtherMonths({});
    m_accessTokens.remove(email);
}

void GoogleCalendarService::removeAccount(const QString &accountID)
{
    // The deletion is queued in the secret store ahead of any later save for the same account,
    // so signing the account in again right away keeps the new token.
    m_tokens.deleteRefreshToken(accountID);
    forgetAccount(accountID);
    storeAccountChange(accountID, false);
    publishMeetings();
}

void GoogleCalendarService::reloadAccounts()
{
    reload();
}

QCoro::Task<> GoogleCalendarService::reload()
{
    const CancelToken life = m_life;
    co_await ready();
    if (life.isCancelled())
        co_return;
    QList<CalendarAccount> loaded;
    for (;;) {
        // The tokens are read asynchronously; when this instance adds or removes an account
        // meanwhile, what was read is stale, and applying it would undo that change.
        const QList<CalendarAccount> before = m_accounts;
        m_defaults.reload();
        loaded = co_await loadAccounts();
        if (life.isCancelled())
            co_return;
        if (m_accounts == before)
            break;
    }
    if (loaded == m_accounts)
        co_return;
    // The other instance removed these and has deleted their tokens and rewritten the list.
    // Doing either again here would, when that instance also added an account, store a list
    // without the new account, which the other instance would then drop in turn.
    const QList<CalendarAccount> current = m_accounts;
    for (const CalendarAccount &account : current) {
        const bool kept = std::any_of(loaded.begin(), loaded.end(), [&](const CalendarAccount &a) { return a.id == account.id; });
        if (!kept) {
            forgetAccount(account.id);
            publishMeetings();
        }
    }
    setAccounts(loaded);
    co_await sync(false);
}

AsyncStream<QList<Meeting>> GoogleCalendarService::meetings()
{
    auto stream = m_meetings.request();
    m_streamRequested = true;
    startMonitoring();
    return stream;
}

void GoogleCalendarService::setAccounts(const QList<CalendarAccount> &accounts, bool always)
{
    if (!always && accounts == m_accounts)
        return;
    m_accounts = accounts;
    Q_EMIT accountsChanged();
}

void GoogleCalendarService::setMonthEvents(const QList<CalendarEvent> &events)
{
    if (events == m_monthEvents)
        return;
    m_monthEvents = events;
    Q_EMIT monthEventsChanged();
}

void GoogleCalendarService::setOtherMonths(const CalendarMonths &months, bool always)
{
    if (!always && months == m_otherMonths)
        return;
    m_otherMonths = months;
    Q_EMIT otherMonthsChanged();
}

void GoogleCalendarService::setSyncing(bool syncing)
{
    if (syncing == m_syncing)
        return;
    m_syncing = syncing;
    Q_EMIT syncingChanged();
}

void GoogleCalendarService::setSyncFailed(bool failed)
{
    if (failed == m_syncFailed)
        return;
    m_syncFailed = failed;
    Q_EMIT syncFailedChanged();
}

void GoogleCalendarService::setLastSynced(const std::optional<QDateTime> &lastSynced)
{
    if (lastSynced == m_lastSynced)
        return;
    m_lastSynced = lastSynced;
    Q_EMIT lastSyncedChanged();
}
