#pragma once

#include "GoogleCalendar/GoogleAuthError.h"
#include "Platform/CancelToken.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class SecretStore;

// Each connected account's refresh token, one secret per account under the service
// "<bundle id>.google" and the account's e-mail address. Nothing is ever kept in plain text.
class RefreshTokenStore
{
public:
    explicit RefreshTokenStore(SecretStore &secrets);

    static QString keychainService();

    // The account's token; nothing when it has none (or its bytes are not UTF-8). Fails with
    // "Keyring read failed (<status>)"; a keyring that is locked, or whose owner refused the
    // read, fails so too, and never reads as no token. The keyring may wait for the user's
    // answer to its own prompt with no time limit: once `cancel` fires, the read fails at once
    // with "Keyring cannot be read now" (the keyring's answer then goes unused).
    QCoro::Task<GoogleResult<std::optional<QString>>> readRefreshToken(QString email, CancelToken cancel = {});
    // Stores the token, replacing the account's previous one in one step: when the store
    // fails, the previous token is still there. Fails with "Keyring save failed (<status>)".
    QCoro::Task<GoogleStatus> saveRefreshToken(QString token, QString email);
    // Deletes the account's token; failures are ignored.
    QCoro::Task<> deleteRefreshToken(QString email);

private:
    SecretStore &m_secrets;
};
