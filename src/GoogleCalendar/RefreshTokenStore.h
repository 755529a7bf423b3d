#pragma once

#include "GoogleCalendar/GoogleAuthError.h"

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
    // "Keyring read failed (<status>)".
    QCoro::Task<GoogleResult<std::optional<QString>>> readRefreshToken(QString email);
    // Stores the token, replacing the account's previous one in one step: when the store
    // fails, the previous token is still there. Fails with "Keyring save failed (<status>)".
    QCoro::Task<GoogleStatus> saveRefreshToken(QString token, QString email);
    // Deletes the account's token; failures are ignored.
    QCoro::Task<> deleteRefreshToken(QString email);

private:
    SecretStore &m_secrets;
};
