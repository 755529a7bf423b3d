#include "ServiceFixture.h"

#include "GoogleCalendar/QueryItems.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTest>
#include <QTimeZone>

#include <QCoro/QCoroTimer>

const QString ServiceFixture::clientID = QStringLiteral("123-abc.apps.googleusercontent.com");

QDateTime ServiceFixture::utc(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate).toUTC();
}

ServiceFixture::ServiceFixture(QString defaultsPath, FakeSecretStore *sharedSecrets, ManualClock *sharedClock,
                               FakeGoogleServer *sharedServer)
    : clock(sharedClock ? *sharedClock : ownClock)
    , server(sharedServer ? *sharedServer : ownServer)
    , secrets(sharedSecrets ? *sharedSecrets : ownSecrets)
    , defaults(std::move(defaultsPath))
    , browser(bus, clock, BrowserCallback::Options{[this](const QUrl &u) { opened << u; }, {}, {}})
{
    if (sharedServer)
        return; // the first fixture scripts the shared server
    server.on("/token", [this](const FakeGoogleServer::Request &r) {
        const auto form = r.form();
        if (form.value("grant_type") == "authorization_code")
            return FakeGoogleServer::Response::json(signInReply);
        const QString rt = form.value("refresh_token");
        const QString email = rt.mid(3);
        if (revoked.contains(email))
            return FakeGoogleServer::Response::json(R"({"error":"invalid_grant"})", 400);
        return FakeGoogleServer::Response::json(
            QJsonDocument(QJsonObject{{"access_token", "at:" + email}, {"expires_in", tokenLifetime}}).toJson());
    });
    server.on("/calendar/v3/calendars/primary/events", [this](const FakeGoogleServer::Request &r) {
        const QString email = QString::fromUtf8(r.headers.value("authorization")).mid(QStringLiteral("Bearer at:").size());
        const QDateTime from = utc(r.query("timeMin").value_or(QString()).toLatin1());
        const QDateTime to = utc(r.query("timeMax").value_or(QString()).toLatin1());
        const bool meetingsWindow = from.secsTo(to) == 87000;
        if (meetingsWindow && holdMeetings.contains(email))
            return FakeGoogleServer::Response::never();
        if ((meetingsWindow ? failMeetings : failMonth).contains(email))
            return FakeGoogleServer::Response::json(R"({"error":{"code":500}})", 500);
        const QJsonArray items = (meetingsWindow ? meetingItems : monthItems).value(email);
        return FakeGoogleServer::Response::json(QJsonDocument(QJsonObject{{"items", items}}).toJson());
    });
    server.on("/calendar/v3/calendars/primary", [](const FakeGoogleServer::Request &) {
        return FakeGoogleServer::Response::json(R"({"labelProperties":{"eventLabels":[]}})");
    });
}

ServiceFixture::~ServiceFixture()
{
    service.reset();
}

void ServiceFixture::storeAccounts(const QStringList &emails, const QStringList &withoutToken)
{
    for (const QString &email : emails)
        if (!withoutToken.contains(email))
            secrets.items.insert({RefreshTokenStore::keychainService(), email}, ("rt:" + email).toUtf8());
    defaults.setValue(QStringLiteral("calendar.accounts"), QVariant(emails));
}

void ServiceFixture::create(SecretStore *store)
{
    const GoogleEndpoints endpoints{server.baseURL(), server.baseURL(), server.baseURL()};
    service = std::make_unique<GoogleCalendarService>(
        GoogleCalendarDependencies{clock, defaults, store ? *store : secrets, browser, sleepMonitor, network,
                                   networkAccess, endpoints, [] { return QTimeZone("Europe/Berlin"); }},
        clientID);
}

void ServiceFixture::start()
{
    create();
    awaitTask(service->ready());
}

QCoro::Task<SecretStore::ReadResult> DeferredSecretStore::read(QString service, QString account)
{
    const std::shared_ptr<bool> alive = m_alive;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!*alive)
        co_return ReadResult{Status::otherError, std::nullopt};
    co_return co_await m_inner.read(service, account);
}

QCoro::Task<SecretStore::Status> DeferredSecretStore::write(QString service, QString account, QByteArray secret)
{
    const std::shared_ptr<bool> alive = m_alive;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!*alive)
        co_return Status::otherError;
    co_return co_await m_inner.write(service, account, secret);
}

QCoro::Task<SecretStore::Status> DeferredSecretStore::remove(QString service, QString account)
{
    const std::shared_ptr<bool> alive = m_alive;
    co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    if (!*alive)
        co_return Status::otherError;
    co_return co_await m_inner.remove(service, account);
}

bool ServiceFixture::waitUntil(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QTest::qSleep(1);
    }
    return true;
}

bool ServiceFixture::finishPass(double maxVirtualSeconds)
{
    // Virtual time moves in steps small against the 15 s pass limit, with real time in between
    // for the loopback requests, so a pass ends the way it would with a fast network.
    const QDateTime limit = clock.now().addMSecs(qint64(maxVirtualSeconds * 1000));
    while (clock.now() <= limit) {
        QTest::qWait(10);
        if (!service->syncing())
            return true;
        clock.advance(0.2);
    }
    return !service->syncing();
}

int ServiceFixture::meetingRequestsFor(const QString &email) const
{
    int n = 0;
    for (const auto &r : server.log) {
        if (r.path() != "/calendar/v3/calendars/primary/events" || r.headers.value("authorization") != "Bearer at:" + email.toUtf8())
            continue;
        const QDateTime from = utc(r.query("timeMin").value_or(QString()).toLatin1());
        const QDateTime to = utc(r.query("timeMax").value_or(QString()).toLatin1());
        n += from.secsTo(to) == 87000 ? 1 : 0;
    }
    return n;
}

bool ServiceFixture::completeSignIn(const QString &code)
{
    if (!waitUntil([this] { return !opened.isEmpty(); }))
        return false;
    const QUrl page = opened.takeFirst();
    const QString state = QueryItems::firstValue(page, "state").value_or(QString());
    const QString redirect = QueryItems::firstValue(page, "redirect_uri").value_or(QString());
    return browser.receive(redirect + "?state=" + state + "&code=" + code);
}

QJsonObject ServiceFixture::meeting(const QString &uid, const char *start, const QString &title, const QString &link,
                                    const QString &myStatus, bool organizerIsMe)
{
    const QDateTime s = utc(start);
    QJsonObject event{{"iCalUID", uid},
                      {"summary", title},
                      {"hangoutLink", link},
                      {"start", QJsonObject{{"dateTime", s.toString(Qt::ISODate)}}},
                      {"end", QJsonObject{{"dateTime", s.addSecs(1800).toString(Qt::ISODate)}}},
                      {"organizer", QJsonObject{{"self", organizerIsMe}}}};
    if (!myStatus.isEmpty())
        event.insert("attendees", QJsonArray{QJsonObject{{"self", true}, {"responseStatus", myStatus}}});
    return event;
}

QJsonObject ServiceFixture::allDay(const QString &uid, const char *date, const char *endDate, const QString &title)
{
    return QJsonObject{{"iCalUID", uid},
                       {"summary", title},
                       {"start", QJsonObject{{"date", date}}},
                       {"end", QJsonObject{{"date", endDate}}}};
}
