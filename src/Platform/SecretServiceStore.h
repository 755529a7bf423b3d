#pragma once

#include "Platform/SecretStore.h"

// SecretStore through QtKeychain, with QtKeychain's insecure plain-text fallback switched off.
// QtKeychain talks to KWallet's own interface on a Plasma 5 session where KWallet answers, and
// to the freedesktop Secret Service (gnome-keyring, KWallet's Secret Service, password managers)
// through libsecret elsewhere.
//
// libsecret reads an item it could not unlock (its prompt dismissed) as missing, and so does a
// password manager that hides its items while its database is locked; it removes nothing from a
// locked keyring and says so with no error. So a read that found nothing is `notFound` only when
// the Secret Service, asked on the session bus without prompting, shows every collection
// unlocked, its default collection among them, and none holding the item; a removal is `ok` when
// it shows that, or only unlocked items (written since). Otherwise they are `locked`. A failed
// operation is `locked` too unless the default collection is there and unlocked, and
// `noBackend` when no Secret Service is on the bus. KWallet looks an entry up in
// the wallet it opened, so its answers stand (a refused wallet is `locked`), and a write there is
// read back, since QtKeychain does not look at KWallet's answer to it.
class SecretServiceStore final : public SecretStore
{
public:
    QCoro::Task<ReadResult> read(QString service, QString account) override;
    QCoro::Task<Status> write(QString service, QString account, QByteArray secret) override;
    QCoro::Task<Status> remove(QString service, QString account) override;
};
