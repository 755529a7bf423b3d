#pragma once

#include "Platform/Clock.h"
#include "Platform/FileRead.h"
#include "Platform/SecretStore.h"
#include "ScratchpadFeature/ScratchDocument.h"
#include "ScratchpadFeature/SerialQueue.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The sealed payload of a scratchpad file: compact JSON {"v":1,"blocks":[...]} sealed with
// AES-256-GCM as nonce (12 bytes) + ciphertext + tag (16 bytes), no additional data.
namespace ScratchSeal {
inline constexpr int keySize = 32;
inline constexpr int nonceSize = 12;
inline constexpr int tagSize = 16;

// The most bytes of JSON the store writes or reads. A document the editor makes holds at most
// scratchMaxTextLength code units, and each costs at most about 100 bytes of compact JSON: a
// line break starts a block object, a character takes a six-byte escape, a span object and a
// link object without its address. 512 bytes a code unit is five times that, and leaves the rest for
// link addresses: 25.6 MB, a file of at most 25.6 MB + 28 bytes. A larger file is not one of ours
// and is refused before it is read; a larger document is not written.
inline constexpr qint64 maxPayloadSize = qint64(scratchMaxTextLength) * 512;
inline constexpr qint64 maxFileSize = nonceSize + maxPayloadSize + tagSize;

QByteArray encodePayload(const QList<ScratchBlock> &blocks);
// Needs an integer "v" (any value) and a readable "blocks" array.
std::optional<QList<ScratchBlock>> decodePayload(const QByteArray &json);

// A fresh random nonce for every call; none only when the crypto library fails.
std::optional<QByteArray> seal(const QByteArray &key, const QByteArray &plaintext);
// None for fewer than 28 bytes, a key of the wrong size, a wrong key or any changed byte.
std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed);

QByteArray randomKey();
}

// What keeps the scratchpad from being saved: why saving turned off for the run, or why the
// last save failed (saving stays on then, and the next save tries again).
struct ScratchSaveProblem
{
    enum class Cause {
        none,
        noKey,          // the key could be neither read nor made: `keyStatus` says why (ok: not made)
        keyUnusable,    // the key item holds something that is not a 32-byte key
        fileUnreadable, // the saved file could not be read from the disk: `detail` is the system's reason,
                        // and `olderCopyShown` tells whether the previous copy was read instead
        fileDamaged,    // the saved file is too short or too large, or holds no document
        fileNotOpened,  // the saved file does not open with the key: damaged, or sealed with another key
        cannotSetAside, // the keyring shows no key and the files could not be moved aside: `detail`
        setAsideShown,  // no key the keyring shows opens the document, but one opens a file set aside
                        // earlier, which is shown: `detail` is its name
        writeFailed,    // the last save failed: `detail`
    };

    Cause cause = Cause::none;
    SecretStore::Status keyStatus = SecretStore::Status::ok;
    QString detail;
    bool olderCopyShown = false;

    bool operator==(const ScratchSaveProblem &) const = default;
};

// What the start found about the keys and the files set aside, told while saving stays on.
struct ScratchKeyNotice
{
    enum class Kind {
        none,
        setAside,     // the keyring shows no key for the document: it was set aside as `files`
        otherKeyKept, // `shown` opened with one key; `files`, set aside earlier, open with another
        restored,     // nothing was saved since a set-aside, and its key answers again: `files` are
                      // back in place
    };

    Kind kind = Kind::none;
    QStringList files; // names in the folder, newest first, each document before its previous copy
    QString shown;     // the name of the file shown

    bool operator==(const ScratchKeyNotice &) const = default;
};

// Keeps the scratchpad document on disk in one sealed file, with a copy of the file as it was
// before the last save, and the files it had to set aside because the keyring showed no key for
// them:
//
//   <folder>/scratchpad.nuvek              the document
//   <folder>/scratchpad.prev.nuvek         the document before the last save
//   <folder>/scratchpad.lost.nuvek         a document set aside because the keyring showed no key
//   <folder>/scratchpad.lost.prev.nuvek    its previous copy, set aside with it
//   <folder>/scratchpad.lost-2.nuvek, <folder>/scratchpad.lost-2.prev.nuvek, ...  later set-asides
//
// The document and its previous copy are only ever replaced whole: written beside them and
// renamed over them. What is written goes first into "<folder>/.scratchpad-saving-<16 lowercase
// hex digits>", a name of the store's own; a run killed before the rename leaves it behind, and
// the next load removes the regular files of exactly that form. No other name in the folder is
// ever removed, so a copy a person makes beside the document ("scratchpad.nuvek.backup") stays.
//
// The 32-byte key lives in the desktop's secret service (account "key" of `service`), never on
// disk. Key lookups run on the main thread (the secret store's thread), and may wait as long as
// the user takes to answer the keyring's own window (`isWaitingForKey`); sealing and writing run
// on one worker thread, one save at a time in the order they were asked for.
//
// A keyring that shows no key while the document is there may be wrong about it (a password
// manager shows only the databases open now), so the document and its previous copy are set
// aside, never removed, under the first free set-aside number (by renames that never replace a
// name), and a set-aside file is never replaced or removed afterwards. A keyring can also answer with several keys (one in
// each open database): the start opens the document with whichever opens it and saves with that
// one, leaves set-aside files that open with another as they are (`keyNotice` names them), and
// when no key opens the document or its copy but one opens a set-aside file, shows that file
// with saving off. A start that finds no document and no previous copy, only set-aside files,
// looks the key up and moves the newest set-aside document that opens back in place with its
// copy (nothing was saved since it was set aside); that is the only time a set-aside file moves.
//
// Saving turns off for the rest of the run when nothing readable was found at start, when the
// main file is there but could not be read from the disk (even when its previous copy could, and
// is shown), when the key item exists but cannot be read, or when the key can be neither read nor
// made: from then on every save reports success and writes nothing, so a file the store cannot
// read is never replaced. A file that was read but does not open (damaged, or sealed with another
// key) falls back to the previous copy with saving on. A previous copy that cannot be read is
// not written over either: the save fails until it can be read or is moved away.
class ScratchpadStore : public QObject
{
    Q_OBJECT
public:
    // canSave after the write, whether the write ended without error, and when it did not (and
    // saving is on) why, in the system's words. Called on the worker thread.
    using Completion = std::function<void(bool canSave, bool succeeded, const QString &failure)>;

    // How long a synchronous save (the one at quit) waits for the keyring to answer the first
    // key lookup before it gives up, when the store has a clock.
    static constexpr double syncKeyWait = 30;

    // Without `clock` a synchronous save waits for the keyring as long as it takes.
    ScratchpadStore(QString folder, QString service, SecretStore &secrets, Clock *clock = nullptr);
    // Finishes every save already asked for.
    ~ScratchpadStore() override;

    QString mainPath() const { return m_main; }
    QString prevPath() const { return m_prev; }
    // The first set-aside name ("scratchpad.lost.nuvek").
    QString lostPath() const { return m_lost; }
    QString folder() const { return m_folder; }
    QString service() const { return m_service; }
    bool canSave() const { return m_canSave.load(); }
    // Why saving turned off; none while it is on. Main thread.
    const ScratchSaveProblem &savingOffCause() const { return m_offCause; }
    // What the load found about the keys and the files set aside. Main thread.
    const ScratchKeyNotice &keyNotice() const { return m_notice; }
    // A key lookup is waiting for the keyring (which may be asking the user). Main thread.
    bool isWaitingForKey() const { return m_keyLookupWaiting; }

    // Reads the document once, before the first save: the blocks (of the document, its previous
    // copy, or with saving off a set-aside file), an empty list for a fresh start (no file, or
    // files set aside because the keyring showed no key), or none when nothing could be read
    // (saving is then off). Reads every key that answers but never makes one; `keyNotice` and
    // `savingOffCause` tell the rest.
    QCoro::Task<std::optional<QList<ScratchBlock>>> load();

    // Seals and writes `blocks` behind every earlier save. With `sync` the call returns once this
    // save has ended (it may run the event loop while the key is looked up for the first save).
    void save(QList<ScratchBlock> blocks, bool sync, Completion completion);

    // Returns once every save asked for so far has ended.
    void waitUntilIdle();

Q_SIGNALS:
    void waitingForKeyChanged(bool waiting);

private:
    struct Pending
    {
        QList<ScratchBlock> blocks;
        Completion completion;
    };

    QCoro::Task<> fetchKey();
    void dispatch(Pending pending);
    // One save's write, on the worker thread: why it failed, or empty.
    QString write(const QByteArray &key, const QList<ScratchBlock> &blocks);
    // The document in a file, opened with the first of `keys` that opens it (put in `openedWith`),
    // or why it cannot be had.
    static std::optional<QList<ScratchBlock>> readFile(const FileRead &file, const QList<QByteArray> &keys,
                                                       ScratchSaveProblem &failure, QByteArray *openedWith = nullptr);
    // Moves the document and its previous copy to the first free set-aside names; empty when
    // that failed (saving is then off).
    std::optional<QList<ScratchBlock>> setAside();
    // With no document in place: puts back the newest set-aside document that opens with one of
    // `keys`, and its previous copy; whether it did.
    bool restoreSetAside(const QList<QByteArray> &keys);
    // The set-aside files in the folder, newest first, each document before its previous copy.
    QStringList setAsideFiles() const;
    void setWaitingForKey(bool waiting);
    void turnSavingOff(ScratchSaveProblem cause);
    void removeStaleTemporaryFiles() const;

    QString m_folder;
    QString m_main;
    QString m_prev;
    QString m_lost;
    QString m_service;
    SecretStore &m_secrets;
    Clock *m_clock = nullptr;

    std::atomic<bool> m_canSave{true};
    ScratchSaveProblem m_offCause;
    ScratchKeyNotice m_notice;
    bool m_keyLookupWaiting = false;
    QByteArray m_cachedKey; // set at most once, on the main thread, before the writes that use it
    bool m_fetchingKey = false;
    QList<Pending> m_waitingForKey;
    std::function<void()> m_keySettled; // wakes a synchronous save waiting for the key
    // Set when the start fell back to the previous copy because the main file was unreadable:
    // the previous copy is then the only readable one and must not be replaced by the backup
    // step. Cleared once a save has written a main file that reads back. Worker thread only
    // after load.
    bool m_keepPrev = false;
    SerialQueue m_queue;
};
