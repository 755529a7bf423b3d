#pragma once

#include "Platform/SecretStore.h"

// SecretStore on the freedesktop Secret Service (gnome-keyring, KWallet's secret service)
// through QtKeychain, with QtKeychain's insecure plain-text fallback switched off.
class SecretServiceStore final : public SecretStore
{
public:
    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<Status> write(QString service, QString account, QByteArray secret) override;
    QCoro::Task<Status> remove(QString service, QString account) override;
};
