#pragma once

#include "Domain/CalendarService.h"
#include "GoogleCalendar/CalendarApi.h"
#include "GoogleCalendar/Completion.h"
#include "GoogleCalendar/EventCopies.h"
#include "GoogleCalendar/GoogleAuth.h"
#include "GoogleCalendar/GoogleEndpoints.h"
#include "GoogleCalendar/HttpClient.h"
#include "GoogleCalendar/RefreshTokenStore.h"

#include <QHash>
#include <QMap>
#include <QPointer>
#include <QTimeZone>

#include <functional>
#include <vector>

class BrowserCallback;
class Clock;
class DefaultsStore;
class NetworkMonitor;
class HttpTransport;
class SecretStore;
class SleepMonitor;

// What the calendar service works with; all owned by the composition root and outliving it.
struct GoogleCalendarDependencies
{
    Clock &clock;
    DefaultsStore &defaults;
    SecretStore &secrets;
    BrowserCallback &browser;
    SleepMonitor &sleep;
    NetworkMonitor &network;
    HttpTransport &networkAccess;
    GoogleEndpoints endpoints = {};
    // The user's current time zone (month windows, all-day dates); the system's by default.
    std::function<QTimeZone()> timeZone = {};
};

// The calendar port on Google Calendar. Keeps the connected accounts ("calendar.accounts" in the
// defaults, refresh tokens in the secret store), each account's last fetched meetings and month
// events, and publishes the merged results. Requesting meetings() starts the sync schedule: a
// pass at once, then 300 s after each pass, on wake, and when the network returns after a
// failed pass. Built in both instances; only the notch instance requests meetings().
class GoogleCalendarService final : public CalendarService
{
    Q_OBJECT
public:
    GoogleCalendarService(GoogleCalendarDependencies dependencies, QString clientID, QObject *parent = nullptr);
    ~GoogleCalendarService() override;

    QList<CalendarAccount> accounts() const override { return m_accounts; }
    // A replaced sign-in (a newer one started) fails with an empty text: nothing to show.
    QCoro::Task<Result<void>> addAccount() override;
    void removeAccount(const QString &accountID) override;
    AsyncStream<QList<Meeting>> meetings() override;
    QList<CalendarEvent> monthEvents() const override { return m_monthEvents; }
    CalendarMonths otherMonths() const override { return m_otherMonths; }
    QCoro::Task<> loadMonth(const QDateTime &month) override;
    bool syncing() const override { return m_syncing; }
    bool syncFailed() const override { return m_syncFailed; }
    std::optional<QDateTime> lastSynced() const override { return m_lastSynced; }
    QCoro::Task<> sync(bool userInitiated) override;

    // Re-reads the stored account list (after the other instance changed it) and syncs when it
    // differs. Accounts that vanished are forgotten here without touching their stored token or
    // the stored list: the instance that removed them has done both.
    void reloadAccounts();
    // The stored accounts, each marked as needing sign-in when it has no refresh token.
    QCoro::Task<QList<CalendarAccount>> loadAccounts();
    // Updates the account in place or appends it; a signed-in account is also added to the
    // stored list when that lacks it.
    void saveAccount(const QString &email, bool needsSignIn);

    // Completes once the accounts have been loaded at construction.
    QCoro::Task<> ready();

    // Durations of the schedule, in seconds.
    static constexpr double loopInterval = 300;
    static constexpr double passLimit = 15;
    static constexpr double minimumSyncingTime = 0.6;
    static constexpr double tokenMargin = 60;

    // The one-copy rule: for every event id, the copy the user accepted, else the copy of an
    // account whose user organizes it, else any; between equals the account listed first.
    template<typename Copy>
    static QList<Copy> pickBestCopies(const QHash<QString, QList<Copy>> &copies, const QStringList &accountIDs);
    // All-day events first, then by start, then by id.
    static bool eventOrder(const CalendarEvent &a, const CalendarEvent &b);

private:
    struct AccessToken
    {
        QString token;
        QDateTime expires;
    };

    QCoro::Task<> initialLoad();
    QCoro::Task<> reload();
    void forgetAccount(const QString &email);
    // Adds the account to the stored list, or removes it, leaving every other entry as stored.
    void storeAccountChange(const QString &email, bool present);
    QStringList accountIDs() const;
    bool isConnected(const QString &email) const;
    QTimeZone timeZone() const;

    void startMonitoring();
    QCoro::Task<> syncLoop();
    QCoro::Task<> runPass(bool userInitiated);
    QCoro::Task<bool> syncAll(CancelToken cancel);
    QCoro::Task<GoogleResult<QString>> accessToken(QString email, CancelToken cancel);
    void accountGrantRevoked(const QString &email);
    void publishMeetings();

    void setAccounts(const QList<CalendarAccount> &accounts, bool always = false);
    void setMonthEvents(const QList<CalendarEvent> &events);
    void setOtherMonths(const CalendarMonths &months, bool always = false);
    void setSyncing(bool syncing);
    void setSyncFailed(bool failed);
    void setLastSynced(const std::optional<QDateTime> &lastSynced);

    Clock &m_clock;
    DefaultsStore &m_defaults;
    BrowserCallback &m_browser;
    SleepMonitor &m_sleep;
    NetworkMonitor &m_network;
    std::function<QTimeZone()> m_timeZone;
    HttpClient m_http;
    GoogleAuth m_auth;
    RefreshTokenStore m_tokens;
    CalendarApi m_api;

    QList<CalendarAccount> m_accounts;
    QList<CalendarEvent> m_monthEvents;
    CalendarMonths m_otherMonths;
    bool m_syncing = false;
    bool m_syncFailed = false;
    std::optional<QDateTime> m_lastSynced;
    bool m_online = true;
    bool m_missed = false;
    bool m_monitoring = false;
    bool m_streamRequested = false;
    LatestStream<QList<Meeting>> m_meetings;

    QHash<QString, QList<MeetingCopy>> m_lists;
    QHash<QString, QList<EventCopy>> m_monthLists;
    QMap<QDateTime, QHash<QString, QList<EventCopy>>> m_otherMonthLists;
    QHash<QString, AccessToken> m_accessTokens;

    bool m_loaded = false;
    std::vector<Completion<bool>> m_loadWaiters;
    CancelToken m_passCancel;
    // Cancelled first thing in the destructor. Every coroutine of the service copies it before
    // its first suspension and checks it after each one, before it touches the service; the
    // waits that could outlast the service (the loop's pause, ready(), requests of month loads)
    // end at once when it is cancelled, so no coroutine is left waiting behind the service.
    CancelToken m_life = CancelToken::make();
};

template<typename Copy>
QList<Copy> GoogleCalendarService::pickBestCopies(const QHash<QString, QList<Copy>> &copies,
                                                  const QStringList &accountIDs)
{
    const auto rank = [](const Copy &c) {
        if (c.myStatus == QStringLiteral("accepted"))
            return 0;
        return c.organizerIsMe ? 1 : 2;
    };
    const auto position = [&accountIDs](const Copy &c) {
        const qsizetype i = accountIDs.indexOf(c.accountEmail());
        return i < 0 ? accountIDs.size() : i;
    };
    QHash<QString, qsizetype> groupOf;
    QList<Copy> best;
    for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
        for (const Copy &copy : it.value()) {
            const auto found = groupOf.constFind(copy.id());
            if (found == groupOf.cend()) {
                groupOf.insert(copy.id(), best.size());
                best.append(copy);
                continue;
            }
            Copy &current = best[*found];
            if (std::pair(rank(copy), position(copy)) < std::pair(rank(current), position(current)))
                current = copy;
        }
    }
    return best;
}
