#pragma once

#include "Platform/SecretStore.h"

// SecretStore on the freedesktop Secret Service (gnome-keyring, KWallet's secret service)
// through QtKeychain, with QtKeychain's insecure plain-text fallback switched off.
//
// Where QtKeychain's answer hides the cause, the service itself is asked on the session bus:
// an item in a locked keyring, whose unlock prompt was cancelled, reads as not found there (and
// a write into it as access denied, a write without a keyring to hold it as another error), so
// a failed operation, or a read that found nothing, is `locked` when the service holds the item
// locked, or when its default keyring is locked or missing; and `noBackend` when no Secret
// Service is on the bus (QtKeychain says only "other error" then).
class SecretServiceStore final : public SecretStore
{
public:
    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<Status> write(QString service, QString account, QByteArray secret) override;
    QCoro::Task<Status> remove(QString service, QString account) override;
};
