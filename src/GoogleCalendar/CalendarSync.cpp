// The sync schedule, one sync pass and the access-token cache of GoogleCalendarService.
#include "GoogleCalendar/GoogleCalendarService.h"

#include "GoogleCalendar/CalendarLog.h"
#include "Platform/CancellableSleep.h"
#include "Platform/Clock.h"
#include "Platform/DefaultsStore.h"
#include "Platform/Log.h"
#include "Platform/NetworkMonitor.h"
#include "Platform/SleepMonitor.h"

void GoogleCalendarService::startMonitoring()
{
    // The application asks for the meetings stream once; a second request only replaces the
    // stream and does not start a second loop.
    if (m_monitoring)
        return;
    m_monitoring = true;
    syncLoop();
    connect(&m_sleep, &SleepMonitor::didWake, this, [this] { sync(false); });
    connect(&m_network, &NetworkMonitor::pathChanged, this, [this](bool satisfied) {
        m_online = satisfied;
        if (m_online && m_missed)
            sync(false);
    });
    m_network.start();
}

QCoro::Task<> GoogleCalendarService::syncLoop()
{
    const CancelToken life = m_life;
    Clock &clock = m_clock;
    while (!life.isCancelled()) {
        co_await sync(false);
        if (life.isCancelled())
            co_return;
        co_await sleepUnlessCancelled(clock, loopInterval, life);
    }
}

QCoro::Task<> GoogleCalendarService::sync(bool userInitiated)
{
    // Checked and set without a suspension in between, which keeps passes exclusive.
    if (m_syncing)
        co_return;
    setSyncing(true);
    co_await runPass(userInitiated);
}

QCoro::Task<> GoogleCalendarService::runPass(bool userInitiated)
{
    const CancelToken life = m_life;
    Clock &clock = m_clock;
    const QDateTime start = clock.now();
    const CancelToken cancel = CancelToken::make();
    m_passCancel = cancel;

    // A pass is judged after 15 s: it counts as failed, and the rest of it is cancelled (its
    // requests fail at once) while what it fetched until then is still kept and published.
    auto late = std::make_shared<bool>(false);
    ClockTimer limit = clock.after(passLimit, [late, cancel] {
        *late = true;
        cancel.cancel();
    });
    const bool allFetched = co_await syncAll(cancel);
    limit.cancel();
    if (life.isCancelled())
        co_return;
    const bool succeeded = allFetched && !*late;

    // syncing stays true for at least 0.6 s, so the status does not flicker.
    const double remaining = minimumSyncingTime - TimeMath::secondsBetween(start, clock.now());
    if (remaining > 0) {
        co_await sleepUnlessCancelled(clock, remaining, life);
        if (life.isCancelled())
            co_return;
    }
    m_missed = !succeeded;
    if (succeeded) {
        const QDateTime now = clock.now();
        setLastSynced(now);
        m_defaults.setValue(QStringLiteral("calendar.lastSynced"), TimeMath::secondsSinceReference(now));
        setSyncFailed(false);
    } else {
        // An automatic pass that failed while offline is not shown as a failure.
        setSyncFailed(userInitiated || m_online);
    }
    setSyncing(false);
}

QCoro::Task<bool> GoogleCalendarService::syncAll(CancelToken cancel)
{
    const CancelToken life = m_life;
    co_await ready();
    if (life.isCancelled())
        co_return false;
    const QList<CalendarAccount> accounts = m_accounts;
    bool succeeded = true;
    for (const CalendarAccount &account : accounts) {
        if (account.needsSignIn)
            continue;
        const QString email = account.id;

        const auto token = co_await accessToken(email, cancel);
        if (life.isCancelled())
            co_return false;
        std::optional<GoogleAuthError> failure;
        if (!token)
            failure = token.error();
        std::optional<QList<MeetingCopy>> meetings;
        if (!failure) {
            auto fetched = co_await m_api.fetchMeetings(token.value(), email, cancel);
            if (life.isCancelled())
                co_return false;
            if (fetched)
                meetings = std::move(fetched.value());
            else
                failure = fetched.error();
        }
        if (failure) {
            if (failure->kind == GoogleAuthError::Kind::invalidGrant) {
                // A withdrawn grant is the account's state, not a failed pass.
                accountGrantRevoked(email);
            } else {
                qCWarning(lcCalendar, "fetch failed for an account: %s", qUtf8Printable(failure->description()));
                succeeded = false;
            }
            continue;
        }
        if (!isConnected(email))
            continue; // removed meanwhile: nothing is stored for it
        m_lists.insert(email, *meetings);
        qCInfo(lcCalendar, "fetched %lld video meetings for an account", qlonglong(meetings->size()));

        const auto events = co_await m_api.fetchEvents(token.value(), email, m_clock.now(), timeZone(), cancel);
        if (life.isCancelled())
            co_return false;
        if (!events) {
            qCWarning(lcCalendar, "month fetch failed for an account: %s", qUtf8Printable(events.error().description()));
            succeeded = false;
            continue;
        }
        if (isConnected(email)) {
            m_monthLists.insert(email, events.value());
            // The titles are the user's data: they are written only as a private value.
            qCInfo(lcCalendar, "fetched %lld events for the month: %s", qlonglong(events->size()), Private::text());
        }
    }
    publishMeetings();
    co_return succeeded;
}

void GoogleCalendarService::accountGrantRevoked(const QString &email)
{
    if (!isConnected(email))
        return;
    saveAccount(email, true);
    m_lists.remove(email);
    m_monthLists.remove(email);
    m_otherMonthLists.clear();
    setOtherMonths({});
}

QCoro::Task<GoogleResult<QString>> GoogleCalendarService::accessToken(QString email, CancelToken cancel)
{
    const auto cached = m_accessTokens.constFind(email);
    if (cached != m_accessTokens.cend() && cached->expires > m_clock.now().addSecs(qint64(tokenMargin)))
        co_return cached->token;
    if (cancel.isCancelled())
        co_return GoogleAuthError::cancelled();

    const CancelToken life = m_life;
    // The keyring may wait for its user; the pass's limit ends the wait, and the next pass reads again.
    const auto stored = co_await m_tokens.readRefreshToken(email, cancel);
    if (life.isCancelled())
        co_return GoogleAuthError::cancelled();
    if (!stored)
        co_return stored.error();
    if (!stored.value())
        co_return GoogleAuthError::invalidGrant();

    const auto refreshed = co_await m_auth.refresh(*stored.value(), cancel);
    if (life.isCancelled())
        co_return GoogleAuthError::cancelled();
    if (!refreshed)
        co_return refreshed.error();
    // Kept in memory only, also for an account removed meanwhile; it simply goes unused.
    m_accessTokens.insert(email, AccessToken{refreshed->accessToken, TimeMath::addSeconds(m_clock.now(), refreshed->lifetime)});
    co_return refreshed->accessToken;
}
