#include "GoogleCalendar/RefreshTokenStore.h"

#include "Platform/AppPaths.h"
#include "Platform/SecretStore.h"

#include <QStringDecoder>

#include <coroutine>
#include <memory>
#include <utility>

namespace {

// A keyring read that runs to its end whoever still waits for it.
struct PendingRead
{
    bool done = false;
    SecretStore::ReadResult result;
    std::coroutine_handle<> waiter;

    void wake()
    {
        if (auto h = std::exchange(waiter, {}))
            h.resume();
    }
};

QCoro::Task<> readInto(SecretStore &secrets, QString service, QString account, std::shared_ptr<PendingRead> pending)
{
    pending->result = co_await secrets.read(std::move(service), std::move(account));
    pending->done = true;
    pending->wake();
}

struct ReadOrCancel
{
    PendingRead *pending;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) noexcept { pending->waiter = h; }
    void await_resume() const noexcept {}
};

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
    auto pending = std::make_shared<PendingRead>();
    readInto(m_secrets, keychainService(), email, pending);
    if (!pending->done) {
        const CancelToken::Subscription stop = cancel.onCancel([pending] { pending->wake(); });
        co_await ReadOrCancel{pending.get()};
    }
    if (!pending->done)
        co_return GoogleAuthError::failed(QStringLiteral("Keyring cannot be read now"));
    const SecretStore::ReadResult result = pending->result;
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
