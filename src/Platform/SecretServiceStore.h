#pragma once

#include "Platform/SecretStore.h"

#include <memory>

// SecretStore on the desktop's keyring, with QtKeychain's insecure plain-text fallback switched
// off. QtKeychain talks to KWallet's own interface on a Plasma 5 session where KWallet answers,
// and to the freedesktop Secret Service (gnome-keyring, KWallet's Secret Service, password
// managers) through libsecret elsewhere; there, reads go to the Secret Service directly, and
// writes and removals through QtKeychain.
//
// A keyring may ask the user before it answers: an unlock window, a password manager's window to
// open or unlock its database (it holds the answer to a search until then), its question whether
// to let this program read an item. Every such wait is asynchronous and has no time limit (a
// Secret Service prompt has none); it ends with the user's answer or when the service leaves the
// bus. Reads search, unlock the locked items found through the service's prompt, and read the
// secrets through a session; writes first unlock the default collection through its prompt.
//
// A password manager hides the items of a locked database, and libsecret removes nothing from a
// locked keyring and says so with no error. So a read that found nothing is `notFound` only when
// the Secret Service, asked on the session bus without prompting, shows every collection
// unlocked, its default collection among them, and none holding the item; a removal is `ok` when
// it shows that, or only unlocked items (written since). An item that its unlocked collection
// still lists as locked after the prompt was dismissed was refused to this program by the user:
// `refused`. Otherwise they are `locked`. A failed operation is `locked` too unless the default
// collection is there and unlocked, and `noBackend` when no Secret Service is on the bus. KWallet
// looks an entry up in the wallet it opened, so its answers stand (a refused wallet is `locked`),
// and a write there is read back, since QtKeychain does not look at KWallet's answer to it.
class SecretServiceStore final : public SecretStore
{
public:
    SecretServiceStore();
    ~SecretServiceStore() override;

    // The first of readAll's secrets where several items answer.
    QCoro::Task<ReadResult> read(QString service, QString account) override;
    // On the Secret Service, the secrets of every item found, in the order of the items' object
    // paths (collection, then item), which stay the same from run to run.
    QCoro::Task<ReadAllResult> readAll(QString service, QString account) override;
    QCoro::Task<Status> write(QString service, QString account, QByteArray secret) override;
    QCoro::Task<Status> remove(QString service, QString account) override;

    // The operations' turns: each waits for the one started before it to end.
    struct Turns;

private:
    std::shared_ptr<Turns> m_turns;
};
