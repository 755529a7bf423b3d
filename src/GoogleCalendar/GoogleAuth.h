#pragma once

#include "Platform/CancelToken.h"
#include "GoogleCalendar/GoogleAuthError.h"
#include "GoogleCalendar/GoogleEndpoints.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

class BrowserCallback;
class HttpClient;

// Google sign-in for the calendar: the OAuth 2.0 authorization-code flow of an installed
// application with PKCE (S256) and no client secret, through the default browser, and the
// renewal of access tokens from a refresh token. Keeps no state besides the client identifier.
class GoogleAuth
{
public:
    struct SignIn
    {
        QString email;
        QString refreshToken;
        QString idToken;
    };
    struct Refreshed
    {
        QString accessToken;
        double lifetime = 0; // seconds
    };
    using Form = QList<QPair<QString, QString>>;

    GoogleAuth(QString clientID, HttpClient &http, BrowserCallback &browser, GoogleEndpoints endpoints = {});
    // Ends a sign-in that still waits for its redirect or its code exchange: it fails with
    // `cancelled` at once, and nothing of it runs on.
    ~GoogleAuth();
    GoogleAuth(const GoogleAuth &) = delete;
    GoogleAuth &operator=(const GoogleAuth &) = delete;

    const QString &clientID() const { return m_clientID; }
    // The client identifier's dot-separated parts reversed, then ":/oauth2redirect".
    QString redirectURI() const { return redirectURI(m_clientID); }
    static QString redirectURI(const QString &clientID);
    // The scheme of the redirect URI: what the desktop entry declares as x-scheme-handler.
    static QString redirectScheme(const QString &clientID);
    // Whether a build with this client identifier can sign in at all (it has one).
    static bool canSignIn(const QString &clientID);
    // The scope of the calendar sign-in.
    static QString calendarScope();

    // One browser sign-in for the calendar.
    QCoro::Task<GoogleResult<SignIn>> signIn();
    // Opens the authorization page and exchanges the code of its redirect at the token endpoint.
    QCoro::Task<GoogleResult<QJsonObject>> authorize(QString scope, Form additionalItems);
    // A form POST to the token endpoint; "error" in the reply becomes a failure.
    QCoro::Task<GoogleResult<QJsonObject>> postForm(Form form, CancelToken cancel = {});
    // A new access token for the refresh token.
    QCoro::Task<GoogleResult<Refreshed>> refresh(QString refreshToken, CancelToken cancel = {});

    // The string claim `name` of a JSON Web Token's payload (signature and expiry not checked).
    static std::optional<QString> claim(const QString &name, const QString &idToken);
    // The token endpoint's reply body: its JSON object, or the failure its "error" names.
    static GoogleResult<QJsonObject> tokenReply(const QByteArray &body);
    // What a sign-in keeps of the code exchange's reply.
    static GoogleResult<SignIn> signInFrom(const QJsonObject &reply);
    // What a renewal keeps of the refresh reply.
    static GoogleResult<Refreshed> refreshedFrom(const QJsonObject &reply);
    // The authorization request for the given PKCE challenge and state.
    QUrl authorizationURL(const QString &scope, const Form &additionalItems, const QString &challenge,
                          const QString &state) const;

private:
    std::optional<GoogleAuthError> unavailable() const;

    QString m_clientID;
    HttpClient &m_http;
    BrowserCallback &m_browser;
    GoogleEndpoints m_endpoints;
    // Cancelled on destruction.
    CancelToken m_life = CancelToken::make();
};
