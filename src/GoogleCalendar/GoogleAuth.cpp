#include "GoogleCalendar/GoogleAuth.h"

#include "GoogleCalendar/BrowserCallback.h"
#include "GoogleCalendar/HttpClient.h"
#include "GoogleCalendar/Pkce.h"
#include "GoogleCalendar/QueryItems.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QUuid>

#include <algorithm>

GoogleAuth::GoogleAuth(QString clientID, HttpClient &http, BrowserCallback &browser, GoogleEndpoints endpoints)
    : m_clientID(std::move(clientID))
    , m_http(http)
    , m_browser(browser)
    , m_endpoints(std::move(endpoints))
{
}

GoogleAuth::~GoogleAuth()
{
    m_life.cancel();
}

QString GoogleAuth::redirectScheme(const QString &clientID)
{
    QStringList parts = clientID.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    std::reverse(parts.begin(), parts.end());
    return parts.join(QLatin1Char('.'));
}

QString GoogleAuth::redirectURI(const QString &clientID)
{
    return redirectScheme(clientID) + QStringLiteral(":/oauth2redirect");
}

QString GoogleAuth::calendarScope()
{
    return QStringLiteral("openid email ") + GoogleScopes::calendarEventsReadOnly + QLatin1Char(' ')
        + GoogleScopes::calendarsReadOnly;
}

bool GoogleAuth::canSignIn(const QString &clientID)
{
    return !clientID.trimmed().isEmpty();
}

std::optional<GoogleAuthError> GoogleAuth::unavailable() const
{
    // A build without a client identifier cannot sign in; sending an empty one would only
    // earn an error page from Google.
    if (!canSignIn(m_clientID))
        return GoogleAuthError::failed(QStringLiteral("Google sign-in is not available in this build."));
    return std::nullopt;
}

namespace {
// Forms are built outside the coroutines: g++ 12 cannot compile QStringLiteral inside braced
// initialisers in a coroutine body.
GoogleAuth::Form signInItems()
{
    return {{QStringLiteral("access_type"), QStringLiteral("offline")},
            {QStringLiteral("prompt"), QStringLiteral("consent select_account")}};
}

GoogleAuth::Form codeExchangeForm(const QString &code, const QString &verifier, const QString &clientID,
                                  const QString &redirectURI)
{
    return {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
            {QStringLiteral("code"), code},
            {QStringLiteral("code_verifier"), verifier},
            {QStringLiteral("client_id"), clientID},
            {QStringLiteral("redirect_uri"), redirectURI}};
}

GoogleAuth::Form refreshForm(const QString &refreshToken, const QString &clientID)
{
    return {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
            {QStringLiteral("refresh_token"), refreshToken},
            {QStringLiteral("client_id"), clientID}};
}

HttpClient::Headers formHeaders()
{
    return {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded")}};
}
}

QCoro::Task<GoogleResult<GoogleAuth::SignIn>> GoogleAuth::signIn()
{
    auto reply = co_await authorize(calendarScope(), signInItems());
    if (!reply)
        co_return reply.error();
    co_return signInFrom(*reply);
}

GoogleResult<GoogleAuth::SignIn> GoogleAuth::signInFrom(const QJsonObject &reply)
{
    const QJsonValue refreshToken = reply.value(QStringLiteral("refresh_token"));
    const QJsonValue idToken = reply.value(QStringLiteral("id_token"));
    const auto email = idToken.isString() ? claim(QStringLiteral("email"), idToken.toString()) : std::nullopt;
    if (!refreshToken.isString() || !idToken.isString() || !email)
        return GoogleAuthError::failed(QStringLiteral("no refresh token or email"));
    return SignIn{*email, refreshToken.toString(), idToken.toString()};
}

QUrl GoogleAuth::authorizationURL(const QString &scope, const Form &additionalItems, const QString &challenge,
                                  const QString &state) const
{
    Form items{{QStringLiteral("client_id"), m_clientID},
               {QStringLiteral("redirect_uri"), redirectURI()},
               {QStringLiteral("response_type"), QStringLiteral("code")},
               {QStringLiteral("scope"), scope},
               {QStringLiteral("code_challenge"), challenge},
               {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
               {QStringLiteral("state"), state}};
    items += additionalItems;
    QUrl url = GoogleEndpoints::resolve(m_endpoints.authorization, QStringLiteral("/o/oauth2/v2/auth"));
    url.setQuery(QString::fromLatin1(QueryItems::encode(items)), QUrl::StrictMode);
    return url;
}

QCoro::Task<GoogleResult<QJsonObject>> GoogleAuth::authorize(QString scope, Form additionalItems)
{
    if (auto error = unavailable())
        co_return *error;
    const QString verifier = Pkce::makeVerifier();
    const QString challenge = Pkce::challenge(verifier);
    const QString state = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QUrl url = authorizationURL(scope, additionalItems, challenge, state);

    BrowserCallback &browser = m_browser;
    // The redirect may take minutes; this object may be gone by then, and with it the wait.
    const CancelToken life = m_life;
    // A named opener: g++ 12 destroys a lambda temporary passed in a co_await expression twice.
    const std::function<void()> open = [&browser, url] { browser.openInBrowser(url); };
    auto redirect = co_await browser.wait(state, open, life);
    if (life.isCancelled())
        co_return GoogleAuthError::cancelled();
    if (!redirect)
        co_return redirect.error();
    m_browser.closeSignInTab(m_clientID);

    const auto code = QueryItems::firstValue(*redirect, QStringLiteral("code"));
    if (!code)
        co_return GoogleAuthError::failed(QStringLiteral("no code"));
    co_return co_await postForm(codeExchangeForm(*code, verifier, m_clientID, redirectURI()), life);
}

QCoro::Task<GoogleResult<QJsonObject>> GoogleAuth::postForm(Form form, CancelToken cancel)
{
    auto response = co_await m_http.post(
        GoogleEndpoints::resolve(m_endpoints.token, QStringLiteral("/token")), formHeaders(),
        QueryItems::encode(form), cancel);
    if (!response)
        co_return response.error();
    co_return tokenReply(response->body);
}

GoogleResult<QJsonObject> GoogleAuth::tokenReply(const QByteArray &body)
{
    // The status is not looked at: Google's token errors come as JSON with an "error" code.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return GoogleAuthError::invalidJSON(parseError.errorString());
    const QJsonObject object = document.isObject() ? document.object() : QJsonObject();
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isString()) {
        if (error.toString() == QLatin1String("invalid_grant"))
            return GoogleAuthError::invalidGrant();
        return GoogleAuthError::failed(error.toString());
    }
    return object;
}

QCoro::Task<GoogleResult<GoogleAuth::Refreshed>> GoogleAuth::refresh(QString refreshToken, CancelToken cancel)
{
    if (auto error = unavailable())
        co_return *error;
    auto reply = co_await postForm(refreshForm(refreshToken, m_clientID), cancel);
    if (!reply)
        co_return reply.error();
    co_return refreshedFrom(*reply);
}

GoogleResult<GoogleAuth::Refreshed> GoogleAuth::refreshedFrom(const QJsonObject &reply)
{
    const QJsonValue accessToken = reply.value(QStringLiteral("access_token"));
    if (!accessToken.isString())
        return GoogleAuthError::failed(QStringLiteral("no access token"));
    const QJsonValue expiresIn = reply.value(QStringLiteral("expires_in"));
    return Refreshed{accessToken.toString(), expiresIn.isDouble() ? expiresIn.toDouble() : 3600.0};
}

std::optional<QString> GoogleAuth::claim(const QString &name, const QString &idToken)
{
    const QStringList parts = idToken.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return std::nullopt;
    QString payload = parts.at(1);
    payload.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    payload.append(QString((4 - payload.size() % 4) % 4, QLatin1Char('=')));
    const auto decoded = QByteArray::fromBase64Encoding(payload.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue value = document.object().value(name);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}
