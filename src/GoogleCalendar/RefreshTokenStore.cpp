#include "GoogleCalendar/RefreshTokenStore.h"

#include "GoogleCalendar/Completion.h"

#include "Platform/AppPaths.h"
#include "Platform/SecretStore.h"

#include <QStringDecoder>

#include <optional>
#include <utility>

namespace {

// A keyring read that runs to its end whoever still waits for it.
QCoro::Task<> readInto(SecretStore &secrets, QString service, QString account, Completion<SecretStore::ReadResult> done)
{
    const SecretStore::ReadResult result = co_await secrets.read(std::move(service), std::move(account));
    done.complete(result);
}

}

RefreshTokenStore::RefreshTokenStore(SecretStore &secrets)
    : m_secrets(secrets)
{
}

QString RefreshTokenStore::keychainService()
{
    return QString::fromLatin1(AppPaths::bundleID) + QStringLiteral(".google");
}

QCoro::Task<GoogleResult<std::optional<QString>>> RefreshTokenStore::readRefreshToken(QString email, CancelToken cancel)
{
    if (cancel.isCancelled())
        co_return GoogleAuthError::failed(QStringLiteral("Keyring cannot be read now"));
    const Completion<SecretStore::ReadResult> read;
    readInto(m_secrets, keychainService(), email, read);
    const std::optional<SecretStore::ReadResult> answered = co_await read.wait(cancel);
    if (!answered)
        co_return GoogleAuthError::failed(QStringLiteral("Keyring cannot be read now"));
    const SecretStore::ReadResult &result = *answered;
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
