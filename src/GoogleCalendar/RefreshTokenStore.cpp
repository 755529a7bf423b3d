#include "GoogleCalendar/RefreshTokenStore.h"

#include "Platform/AppPaths.h"
#include "Platform/SecretStore.h"

#include <QStringDecoder>

RefreshTokenStore::RefreshTokenStore(SecretStore &secrets)
    : m_secrets(secrets)
{
}

QString RefreshTokenStore::keychainService()
{
    return QString::fromLatin1(AppPaths::bundleID) + QStringLiteral(".google");
}

QCoro::Task<GoogleResult<std::optional<QString>>> RefreshTokenStore::readRefreshToken(QString email)
{
    const auto result = co_await m_secrets.read(keychainService(), email);
    if (result.status == SecretStore::Status::notFound)
        co_return std::optional<QString>();
    if (result.status != SecretStore::Status::ok || !result.data)
        co_return GoogleAuthError::failed(QStringLiteral("Keyring read failed (%1)").arg(int(result.status)));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString token = utf8.decode(*result.data);
    if (utf8.hasError())
        co_return std::optional<QString>();
    co_return std::optional<QString>(token);
}

QCoro::Task<GoogleStatus> RefreshTokenStore::saveRefreshToken(QString token, QString email)
{
    // Written in one replacing step rather than delete-then-add, so a failed write never
    // leaves the account without the token that worked.
    const auto status = co_await m_secrets.write(keychainService(), email, token.toUtf8());
    if (status != SecretStore::Status::ok)
        co_return GoogleAuthError::failed(QStringLiteral("Keyring save failed (%1)").arg(int(status)));
    co_return GoogleDone{};
}

QCoro::Task<> RefreshTokenStore::deleteRefreshToken(QString email)
{
    co_await m_secrets.remove(keychainService(), email);
}
