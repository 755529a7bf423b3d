#pragma once

#include "FakeGoogleServer.h"

#include "GoogleCalendar/BrowserCallback.h"
#include "GoogleCalendar/GoogleCalendarService.h"
#include "GoogleCalendar/RefreshTokenStore.h"
#include "Platform/DefaultsStore.h"
#include "Support/AwaitTask.h"
#include "Support/FakeNetworkMonitor.h"
#include "Support/FakeNotificationBus.h"
#include "Support/FakeSecretStore.h"
#include "Support/FakeSleepMonitor.h"
#include "Support/ManualClock.h"

#include <QJsonArray>
#include <QJsonObject>
#include "Platform/Network/QtHttpTransport.h"
#include <QSet>

#include <functional>
#include <memory>

// A secret store that answers on a later turn of the event loop, as the desktop's secret
// service does over D-Bus; the answers come from `inner`.
class DeferredSecretStore final : public SecretStore
{
public:
    explicit DeferredSecretStore(SecretStore &inner)
        : m_inner(inner)
    {
    }
    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<Status> write(QString service, QString account, QByteArray secret) override;
    QCoro::Task<Status> remove(QString service, QString account) override;

private:
    SecretStore &m_inner;
    // A request still waiting when the store goes (a service torn down mid-read) ends without it.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~DeferredSecretStore() override { *m_alive = false; }
};

// A calendar service against the fake Google server, with in-memory secrets and defaults, a
// manual clock and a fake network and sleep monitor. Account "x@example.com" has the refresh
// token "rt:x@example.com", which the fake token endpoint exchanges for "at:x@example.com";
// the fake Calendar API answers per account from `meetingItems` and `monthItems`.
class ServiceFixture
{
public:
    explicit ServiceFixture(QString defaultsPath = QString(), FakeSecretStore *sharedSecrets = nullptr,
                            ManualClock *sharedClock = nullptr, FakeGoogleServer *sharedServer = nullptr);
    ~ServiceFixture();

    static QDateTime utc(const char *text);
    static const QString clientID;

    ManualClock ownClock{utc("2025-03-10T12:00:00Z")};
    ManualClock &clock;
    FakeGoogleServer ownServer;
    FakeGoogleServer &server;
    FakeSecretStore ownSecrets;
    FakeSecretStore &secrets;
    DefaultsStore defaults;
    FakeNotificationHub hub;
    FakeNotificationBus bus{hub};
    FakeSleepMonitor sleepMonitor;
    FakeNetworkMonitor network;
    QtHttpTransport networkAccess;
    QList<QUrl> opened;
    BrowserCallback browser;
    std::unique_ptr<GoogleCalendarService> service;

    // Scripted Google.
    QHash<QString, QJsonArray> meetingItems;
    QHash<QString, QJsonArray> monthItems;
    QSet<QString> revoked;        // refresh answers invalid_grant
    QSet<QString> failMeetings;   // meetings request answers 500
    QSet<QString> failMonth;      // month request answers 500
    QSet<QString> holdMeetings;   // meetings request is never answered
    double tokenLifetime = 3600;
    QByteArray signInReply;       // the code exchange's answer

    // Stores accounts as the other instance would have: list and refresh tokens.
    void storeAccounts(const QStringList &emails, const QStringList &withoutToken = {});
    // Creates the service (on `store`, by default `secrets`) without waiting for its accounts.
    void create(SecretStore *store = nullptr);
    // Creates the service and waits until its accounts are loaded.
    void start();

    // Runs the event loop and the clock (in small steps) until the pass ends.
    bool finishPass(double maxVirtualSeconds = 30);
    // Runs the event loop until `condition` holds (real time, up to 5 s).
    static bool waitUntil(const std::function<bool()> &condition);

    int requests(const QString &path) const { return server.count(path); }
    int eventRequests() const { return requests(QStringLiteral("/calendar/v3/calendars/primary/events")); }
    int tokenRequests() const { return requests(QStringLiteral("/token")); }
    // Requests for one account's meetings (by its access token).
    int meetingRequestsFor(const QString &email) const;

    // Plays the browser: waits for the authorization page and delivers the redirect.
    bool completeSignIn(const QString &code = QStringLiteral("the-code"));

    static QJsonObject meeting(const QString &uid, const char *start, const QString &title,
                               const QString &link = QStringLiteral("https://meet.google.com/abc-defg-hij"),
                               const QString &myStatus = QString(), bool organizerIsMe = false);
    static QJsonObject allDay(const QString &uid, const char *date, const char *endDate, const QString &title);
};
