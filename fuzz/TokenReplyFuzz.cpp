// The token endpoint's reply to a code exchange or a renewal, and the identity token inside it.
// Two checks: the input read as a reply gives what its JSON holds in the members a sign-in and a
// renewal read, and a reply built from the input's lines (access token, refresh token, e-mail
// address, the rest) with an identity token around that address reads back as those lines.
#include "FuzzSupport.h"

#include "GoogleCalendar/GoogleAuth.h"
#include "GoogleCalendar/Pkce.h"

#include <QJsonDocument>

namespace {

const QString emailClaim = QStringLiteral("email");

void checkReply(const QByteArray &input)
{
    const auto reply = GoogleAuth::tokenReply(input);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(input, &error);
    if (error.error != QJsonParseError::NoError) {
        FUZZ_CHECK(!reply && reply.error().kind == GoogleAuthError::Kind::invalidJSON);
        return;
    }
    const QJsonObject object = document.object(); // empty for an array
    const QJsonValue code = object.value(QStringLiteral("error"));
    if (code.isString()) {
        const GoogleAuthError expected = code.toString() == QLatin1String("invalid_grant")
            ? GoogleAuthError::invalidGrant()
            : GoogleAuthError::failed(code.toString());
        FUZZ_CHECK(!reply && reply.error() == expected);
        return;
    }
    FUZZ_CHECK(reply && reply.value() == object);

    const QJsonValue access = object.value(QStringLiteral("access_token"));
    const QJsonValue expiresIn = object.value(QStringLiteral("expires_in"));
    const auto refreshed = GoogleAuth::refreshedFrom(object);
    FUZZ_CHECK(refreshed.ok() == access.isString());
    if (refreshed) {
        FUZZ_CHECK(refreshed->accessToken == access.toString());
        FUZZ_CHECK(refreshed->lifetime == (expiresIn.isDouble() ? expiresIn.toDouble() : 3600.0));
    }

    const QJsonValue refresh = object.value(QStringLiteral("refresh_token"));
    const QJsonValue idToken = object.value(QStringLiteral("id_token"));
    const auto email = idToken.isString() ? GoogleAuth::claim(emailClaim, idToken.toString()) : std::nullopt;
    const auto signIn = GoogleAuth::signInFrom(object);
    FUZZ_CHECK(signIn.ok() == (refresh.isString() && email.has_value()));
    if (signIn) {
        FUZZ_CHECK(signIn->email == *email);
        FUZZ_CHECK(signIn->refreshToken == refresh.toString());
        FUZZ_CHECK(signIn->idToken == idToken.toString());
    }
}

void checkRoundTrip(const QByteArray &input)
{
    const QList<QByteArray> lines = input.split('\n');
    const auto line = [&lines](qsizetype i) { return QString::fromUtf8(i < lines.size() ? lines[i] : QByteArray()); };
    const QString accessToken = line(0);
    const QString refreshToken = line(1);
    const QString email = line(2);
    const double lifetime = double(input.size()) / 4;

    // As Google signs them: header, payload and signature, each base64url without padding.
    const QJsonObject claims{{emailClaim, email}, {QStringLiteral("sub"), line(3)}};
    const QString idToken = Pkce::base64url(R"({"alg":"RS256","typ":"JWT"})") + QLatin1Char('.')
        + Pkce::base64url(QJsonDocument(claims).toJson(QJsonDocument::Compact)) + QLatin1Char('.') + Pkce::base64url(lines.last());
    FUZZ_CHECK(GoogleAuth::claim(emailClaim, idToken) == email);

    const QJsonObject built{{QStringLiteral("access_token"), accessToken},
                            {QStringLiteral("expires_in"), lifetime},
                            {QStringLiteral("refresh_token"), refreshToken},
                            {QStringLiteral("id_token"), idToken},
                            {QStringLiteral("token_type"), QStringLiteral("Bearer")}};
    const auto reply = GoogleAuth::tokenReply(QJsonDocument(built).toJson());
    FUZZ_CHECK(reply && reply.value() == built);
    const auto refreshed = GoogleAuth::refreshedFrom(reply.value());
    FUZZ_CHECK(refreshed && refreshed->accessToken == accessToken && refreshed->lifetime == lifetime);
    const auto signIn = GoogleAuth::signInFrom(reply.value());
    FUZZ_CHECK(signIn && signIn->email == email && signIn->refreshToken == refreshToken && signIn->idToken == idToken);
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    checkReply(input);
    checkRoundTrip(input);
    // The raw text as an identity token too, for the claim reader alone.
    GoogleAuth::claim(emailClaim, QString::fromUtf8(input));
    return 0;
}
