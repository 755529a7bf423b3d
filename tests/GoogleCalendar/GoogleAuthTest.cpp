#include "FakeGoogleServer.h"

#include "GoogleCalendar/BrowserCallback.h"
#include "GoogleCalendar/GoogleAuth.h"
#include "GoogleCalendar/HttpClient.h"
#include "GoogleCalendar/Pkce.h"
#include "GoogleCalendar/QueryItems.h"
#include "Support/AwaitTask.h"
#include "Support/FakeNotificationBus.h"
#include "Support/ManualClock.h"

#include <QJsonDocument>
#include <QJsonObject>
#include "Platform/Network/QtHttpTransport.h"
#include <QRegularExpression>
#include <QTest>

#include <memory>

namespace {

const QString clientID = QStringLiteral("123-abc.apps.googleusercontent.com");

// One instance's sign-in machinery against the fake server, with the test as the browser.
struct AuthFixture
{
    ManualClock clock;
    FakeGoogleServer server;
    FakeNotificationHub hub;
    FakeNotificationBus bus{hub};
    QtHttpTransport network;
    HttpClient http{network, clock};
    QList<QUrl> opened;
    QStringList closedTabs;
    BrowserCallback browser{bus, clock,
                            BrowserCallback::Options{[this](const QUrl &u) { opened << u; }, {},
                                                     [this](const QString &n) { closedTabs << n; }}};
    GoogleAuth auth;

    explicit AuthFixture(QString id = clientID)
        : auth(std::move(id), http, browser,
               GoogleEndpoints{server.baseURL(), server.baseURL(), server.baseURL()})
    {
    }

    // Answers the authorization page the way Google's redirect would: the redirect URI with
    // the given query, the sign-in's own state first.
    void redirect(const QString &query)
    {
        QTRY_COMPARE(opened.size(), 1);
        const QUrl page = opened.last();
        const QString state = QueryItems::firstValue(page, "state").value_or(QString());
        const QString uri = QueryItems::firstValue(page, "redirect_uri").value_or(QString());
        QVERIFY(browser.receive(uri + "?state=" + state + (query.isEmpty() ? "" : "&" + query)));
    }

    void tokenReply(FakeGoogleServer::Response response)
    {
        server.on("/token", [response](const FakeGoogleServer::Request &) { return response; });
    }
};

template<typename T>
std::optional<T> runUntilDone(QCoro::Task<T> task)
{
    return awaitTask(std::move(task));
}

}

class GoogleAuthTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pkceFollowsRfc7636()
    {
        // RFC 7636, appendix B.
        const unsigned char octets[] = {116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                        125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                        191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
        const QString verifier = Pkce::verifierFromBytes(QByteArray(reinterpret_cast<const char *>(octets), 32));
        QCOMPARE(verifier, QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"));
        QCOMPARE(Pkce::challenge(verifier), QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));

        static const QRegularExpression alphabet("^[A-Za-z0-9_-]{43}$");
        const QString a = Pkce::makeVerifier(), b = Pkce::makeVerifier();
        QVERIFY(alphabet.match(a).hasMatch());
        QVERIFY(alphabet.match(Pkce::challenge(a)).hasMatch());
        QVERIFY(a != b);
    }

    void redirectURI_data()
    {
        QTest::addColumn<QString>("clientID");
        QTest::addColumn<QString>("uri");
        QTest::newRow("reversed") << "a.b.c" << "c.b.a:/oauth2redirect";
        QTest::newRow("empty parts vanish") << "a..b." << "b.a:/oauth2redirect";
        QTest::newRow("no dots") << "abc" << "abc:/oauth2redirect";
        QTest::newRow("google form") << clientID << "com.googleusercontent.apps.123-abc:/oauth2redirect";
    }
    void redirectURI()
    {
        QFETCH(QString, clientID);
        QFETCH(QString, uri);
        QCOMPARE(GoogleAuth::redirectURI(clientID), uri);
    }

    void authorizationURLCarriesTheNineItemsInOrder()
    {
        AuthFixture f;
        const QString scope = GoogleAuth::calendarScope();
        QCOMPARE(scope.size(), 129);
        const QUrl url = f.auth.authorizationURL(scope,
                                                 {{"access_type", "offline"}, {"prompt", "consent select_account"}},
                                                 "CHALLENGE", "STATE-1");
        QCOMPARE(url.path(), QStringLiteral("/o/oauth2/v2/auth"));
        QStringList names;
        for (const auto &item : QueryItems::of(url))
            names << item.name;
        QCOMPARE(names, (QStringList{"client_id", "redirect_uri", "response_type", "scope", "code_challenge",
                                     "code_challenge_method", "state", "access_type", "prompt"}));
        QCOMPARE(QueryItems::firstValue(url, "scope"), std::optional<QString>(scope));
        QCOMPARE(QueryItems::firstValue(url, "redirect_uri"), std::optional<QString>(f.auth.redirectURI()));
        QCOMPARE(QueryItems::firstValue(url, "code_challenge_method"), std::optional<QString>("S256"));
        QCOMPARE(QueryItems::firstValue(url, "prompt"), std::optional<QString>("consent select_account"));
        const QString encoded = url.toString(QUrl::FullyEncoded);
        QVERIFY(encoded.contains("scope=openid%20email%20https"));
        QVERIFY(!encoded.contains('+'));
    }

    void claim_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("email"); // empty: none
        QTest::newRow("email") << FakeGoogle::idTokenForEmail("a@example.com") << "a@example.com";
        QTest::newRow("padding needed") << FakeGoogle::idToken(R"({"email":"ab@c.de"})") << "ab@c.de";
        QTest::newRow("one part") << "eyJlbWFpbCI6ImFAYi5jIn0" << "";
        QTest::newRow("not base64") << "x.@@@@.y" << "";
        QTest::newRow("remainder of one") << "x.eyJlbWFpbCI6ImFAYi5jIn0a.y" << "";
        QTest::newRow("not JSON") << "x." + QString::fromLatin1(QByteArray("nope").toBase64()) + ".y" << "";
        QTest::newRow("array") << FakeGoogle::idToken("[1]") << "";
        QTest::newRow("email not text") << FakeGoogle::idToken(R"({"email":5})") << "";
    }
    void claim()
    {
        QFETCH(QString, token);
        QFETCH(QString, email);
        const auto got = GoogleAuth::claim("email", token);
        QCOMPARE(got.value_or(QString()), email);
    }

    void emptyPartsAreDroppedBeforeThePayloadIsTaken()
    {
        // "..h.p.s" splits into h, p, s: the payload is still the second part.
        const QString token = FakeGoogle::idTokenForEmail("z@y.x");
        QCOMPARE(GoogleAuth::claim("email", "." + token), std::optional<QString>("z@y.x"));
    }

    void refreshAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QString>("token");  // empty: a failure
        QTest::addColumn<double>("lifetime");
        QTest::addColumn<int>("errorKind");
        QTest::addColumn<QString>("description");
        const int none = -1;
        using K = GoogleAuthError::Kind;
        QTest::newRow("ok") << 200 << QByteArray(R"({"access_token":"at","expires_in":3599})") << QByteArray("application/json")
                            << "at" << 3599.0 << none << "";
        QTest::newRow("no lifetime") << 200 << QByteArray(R"({"access_token":"at"})") << QByteArray("application/json")
                                     << "at" << 3600.0 << none << "";
        QTest::newRow("lifetime as text") << 200 << QByteArray(R"({"access_token":"at","expires_in":"10"})")
                                          << QByteArray("application/json") << "at" << 3600.0 << none << "";
        QTest::newRow("invalid_grant") << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"Bad"})")
                                       << QByteArray("application/json") << "" << 0.0 << int(K::invalidGrant)
                                       << "Google needs you to sign in again.";
        QTest::newRow("other error") << 400 << QByteArray(R"({"error":"invalid_client"})") << QByteArray("application/json")
                                     << "" << 0.0 << int(K::failed) << "invalid_client";
        QTest::newRow("error not text ignored") << 200 << QByteArray(R"({"error":{"x":1},"access_token":"at"})")
                                                << QByteArray("application/json") << "at" << 3600.0 << none << "";
        QTest::newRow("html page") << 500 << QByteArray("<html>oops</html>") << QByteArray("text/html") << "" << 0.0
                                   << int(K::invalidJSON) << "*";
        QTest::newRow("array") << 200 << QByteArray("[]") << QByteArray("application/json") << "" << 0.0 << int(K::failed)
                               << "no access token";
    }
    void refreshAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        QFETCH(QString, token);
        QFETCH(double, lifetime);
        QFETCH(int, errorKind);
        QFETCH(QString, description);
        AuthFixture f;
        f.tokenReply({status, body, contentType, true});
        const auto result = *runUntilDone(f.auth.refresh("1//refresh+token"));
        QCOMPARE(f.server.count("/token"), 1);
        const auto &request = f.server.log.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("application/x-www-form-urlencoded"));
        // A plus sign must reach the server as a plus, not as a space.
        QVERIFY(request.body.contains("refresh_token=1%2F%2Frefresh%2Btoken"));
        QCOMPARE(request.form().value("grant_type"), QStringLiteral("refresh_token"));
        QCOMPARE(request.form().value("client_id"), clientID);
        if (errorKind < 0) {
            QVERIFY(result.ok());
            QCOMPARE(result->accessToken, token);
            QCOMPARE(result->lifetime, lifetime);
        } else {
            QVERIFY(!result.ok());
            QCOMPARE(int(result.error().kind), errorKind);
            if (description != "*")
                QCOMPARE(result.error().description(), description);
        }
    }

    void transportFailures()
    {
        AuthFixture f;
        f.server.setNeverAnswer(true);
        auto pending = f.auth.refresh("r");
        QTRY_COMPARE(f.server.count("/token"), 1);
        f.clock.advance(59);
        QTest::qWait(20);
        f.clock.advance(1);
        const auto timedOut = *runUntilDone(std::move(pending));
        QCOMPARE(timedOut.error().kind, GoogleAuthError::Kind::transport);
        QCOMPARE(timedOut.error().description(), QStringLiteral("The request timed out."));

        // A port nobody listens on.
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost, 0);
        const quint16 port = closed.serverPort();
        closed.close();
        ManualClock clock;
        QtHttpTransport network;
        HttpClient http(network, clock);
        const auto refused = *runUntilDone(http.get(QUrl(QStringLiteral("http://127.0.0.1:%1/x").arg(port)), {}));
        QCOMPARE(refused.error().kind, GoogleAuthError::Kind::transport);
        QVERIFY(!refused.error().description().isEmpty());
    }

    void cancellingAbortsARunningRequest()
    {
        AuthFixture f;
        f.server.setNeverAnswer(true);
        auto token = CancelToken::make();
        auto pending = f.auth.refresh("r", token);
        QTRY_COMPARE(f.server.count("/token"), 1);
        token.cancel();
        QCOMPARE(runUntilDone(std::move(pending))->error().kind, GoogleAuthError::Kind::cancelled);
        // Work started after the cancel fails at once, without a request.
        QCOMPARE(runUntilDone(f.auth.refresh("r", token))->error().kind, GoogleAuthError::Kind::cancelled);
        QCOMPARE(f.server.count("/token"), 1);
    }

    // A redirect of the token endpoint would post the refresh token to wherever it points.
    void tokenRequestsFollowNoRedirect_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("307") << 307;
        QTest::newRow("308") << 308;
        QTest::newRow("302") << 302;
    }
    void tokenRequestsFollowNoRedirect()
    {
        QFETCH(int, status);
        AuthFixture f;
        FakeGoogleServer elsewhere;
        f.tokenReply(FakeGoogleServer::Response::redirect(status, elsewhere.baseURL().resolved(QUrl("/token"))));
        const auto result = *runUntilDone(f.auth.refresh("secret-refresh-token"));
        QCOMPARE(elsewhere.log.size(), 0);
        QCOMPARE(f.server.count("/token"), 1);
        QCOMPARE(result.error().kind, GoogleAuthError::Kind::transport);
    }

    void signInExchangesTheCodeWithTheVerifier()
    {
        AuthFixture f;
        f.tokenReply(FakeGoogleServer::Response::json(
            QJsonDocument(QJsonObject{{"refresh_token", "1//rt"},
                                      {"id_token", FakeGoogle::idTokenForEmail("me@example.com")},
                                      {"access_token", "at"}})
                .toJson()));
        auto pending = f.auth.signIn();
        QTRY_COMPARE(f.opened.size(), 1);
        const QUrl page = f.opened.first();
        QCOMPARE(page.path(), QStringLiteral("/o/oauth2/v2/auth"));
        QVERIFY(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")
                    .match(QueryItems::firstValue(page, "state").value_or(QString()))
                    .hasMatch());
        f.redirect("code=4/0abc%2Bdef&scope=x");
        const auto result = *runUntilDone(std::move(pending));
        QVERIFY2(result.ok(), qPrintable(result.ok() ? QString() : result.error().description()));
        QCOMPARE(result->email, QStringLiteral("me@example.com"));
        QCOMPARE(result->refreshToken, QStringLiteral("1//rt"));
        QCOMPARE(f.closedTabs, QStringList{clientID});

        const auto form = f.server.log.first().form();
        QCOMPARE(form.value("grant_type"), QStringLiteral("authorization_code"));
        QCOMPARE(form.value("code"), QStringLiteral("4/0abc+def"));
        QCOMPARE(form.value("redirect_uri"), f.auth.redirectURI());
        QCOMPARE(form.value("client_id"), clientID);
        QCOMPARE(Pkce::challenge(form.value("code_verifier")), QueryItems::firstValue(page, "code_challenge").value());
    }

    void signInFailures_data()
    {
        QTest::addColumn<QString>("redirectQuery");
        QTest::addColumn<QByteArray>("tokenBody");
        QTest::addColumn<int>("tokenRequests");
        QTest::addColumn<QString>("description");
        const QByteArray good = QJsonDocument(QJsonObject{{"refresh_token", "rt"},
                                                          {"id_token", FakeGoogle::idTokenForEmail("a@b.c")}})
                                    .toJson();
        QTest::newRow("refused consent") << "error=access_denied" << good << 0 << "no code";
        QTest::newRow("code without value") << "code" << good << 0 << "no code";
        QTest::newRow("no refresh token")
            << "code=c" << QByteArray(R"({"id_token":"x.eyJlbWFpbCI6ImFAYi5jIn0.y"})") << 1
            << "no refresh token or email";
        QTest::newRow("no email claim") << "code=c" << QByteArray(R"({"refresh_token":"r","id_token":"x.e30.y"})") << 1
                                        << "no refresh token or email";
        QTest::newRow("array reply") << "code=c" << QByteArray("[1,2]") << 1 << "no refresh token or email";
        QTest::newRow("invalid grant") << "code=c" << QByteArray(R"({"error":"invalid_grant"})") << 1
                                       << "Google needs you to sign in again.";
    }
    void signInFailures()
    {
        QFETCH(QString, redirectQuery);
        QFETCH(QByteArray, tokenBody);
        QFETCH(int, tokenRequests);
        QFETCH(QString, description);
        AuthFixture f;
        f.tokenReply(FakeGoogleServer::Response::json(tokenBody, 200));
        auto pending = f.auth.signIn();
        f.redirect(redirectQuery);
        const auto result = *runUntilDone(std::move(pending));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().description(), description);
        QCOMPARE(f.server.count("/token"), tokenRequests);
        QCOMPARE(f.closedTabs.size(), 1); // the tab closing starts before the code is read
    }

    void codeRulesOfTheRedirect()
    {
        // The first "code" wins; "code=" sends an empty code.
        for (const auto &[query, expected] : {std::pair<QString, QString>{"code=first&code=second", "first"},
                                              std::pair<QString, QString>{"code=", ""}}) {
            AuthFixture f;
            f.tokenReply(FakeGoogleServer::Response::json(R"({"error":"invalid_grant"})", 400));
            auto pending = f.auth.signIn();
            f.redirect(query);
            runUntilDone(std::move(pending));
            QCOMPARE(f.server.count("/token"), 1);
            QCOMPARE(f.server.log.first().form().value("code", "<missing>"), expected);
        }
    }

    void signInWithoutClientIDIsUnavailable()
    {
        AuthFixture f{QString()};
        const auto result = *runUntilDone(f.auth.signIn());
        QCOMPARE(result.error().description(), QStringLiteral("Google sign-in is not available in this build."));
        QVERIFY(f.opened.isEmpty());
        QCOMPARE(runUntilDone(f.auth.refresh("r"))->error().kind, GoogleAuthError::Kind::failed);
        QCOMPARE(f.server.log.size(), 0);
    }
};

QTEST_GUILESS_MAIN(GoogleAuthTest)
#include "GoogleAuthTest.moc"
