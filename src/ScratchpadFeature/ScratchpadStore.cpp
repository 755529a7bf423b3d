#include "ScratchpadFeature/ScratchpadStore.h"

#include "Platform/FileRead.h"
#include "Platform/SecretStore.h"
#include "Platform/CryptoLibrary.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace {

const QString keyAccount = QStringLiteral("key");

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(CryptoLibrary::EVP_CIPHER_CTX_free)>;

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

// The bytes of a sealed file, with no more read than the largest file the store writes.
FileRead readSealed(const QString &path)
{
    return readWholeFile(path, ScratchSeal::maxFileSize);
}

// The store's temporary files: this prefix and 16 lowercase hexadecimal digits. A name only the
// store makes (hidden, with a random part nobody types), so the sweep at load never meets a copy
// a person made beside the document, whatever they called it.
const QString temporaryPrefix = QStringLiteral(".scratchpad-saving-");
constexpr int temporaryDigits = 16;

bool isOwnTemporary(const QString &name)
{
    if (name.size() != temporaryPrefix.size() + temporaryDigits || !name.startsWith(temporaryPrefix))
        return false;
    return std::all_of(name.begin() + temporaryPrefix.size(), name.end(), [](QChar c) {
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
    });
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Replaces `target` with what `write` puts into a new temporary file beside it: written, synced,
// then renamed over `target`, so `target` holds either what it held or the whole new content.
// Why it failed, in the system's words; empty when it did not.
QString replaceFile(const QString &target, const std::function<bool(QFile &)> &write)
{
    const QString name = temporaryPrefix
        + QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), temporaryDigits, 16, QLatin1Char('0'));
    QFile file(QFileInfo(target).dir().filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return file.errorString();
    QString error;
    if (!write(file) || !file.flush())
        error = file.errorString();
    else if (::fsync(file.handle()) != 0)
        error = systemError();
    file.close();
    if (error.isEmpty() && ::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(target).constData()) == 0)
        return {};
    if (error.isEmpty())
        error = systemError();
    file.remove();
    return error;
}

// The names a set-aside takes: "scratchpad.lost.nuvek" and "scratchpad.lost.prev.nuvek" for the
// first, then "scratchpad.lost-2.nuvek" and "scratchpad.lost-2.prev.nuvek", and so on.
QString setAsideName(int number, bool previous)
{
    return QStringLiteral("scratchpad.lost%1%2.nuvek")
        .arg(number == 1 ? QString() : QStringLiteral("-%1").arg(number), previous ? QStringLiteral(".prev") : QString());
}

// The number of a set-aside name, and whether it is a previous copy; none for any other name.
std::optional<std::pair<int, bool>> setAsideNumber(const QString &name)
{
    static const QRegularExpression form(QStringLiteral("^scratchpad\\.lost(?:-([1-9][0-9]{0,8}))?(\\.prev)?\\.nuvek$"));
    const QRegularExpressionMatch match = form.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    const int number = match.captured(1).isEmpty() ? 1 : match.captured(1).toInt();
    if (number < 2 && !match.captured(1).isEmpty())
        return std::nullopt;
    return std::pair(number, match.hasCaptured(2));
}

// Something, of any kind, has this name (a link to nothing counts).
bool isTaken(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 || errno != ENOENT;
}

// Renames `from` to `to` unless something already has that name, which is never replaced; 0, or
// the error number.
int moveWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a second name, then the first one goes; link never
    // replaces either.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(target.constData());
        return error;
    }
    return 0;
}

// Copies `from` over `to` the way a save replaces a file; why it failed, or empty. `from` is read
// through first (never waiting on a pipe, within the file bound): what cannot be read whole is
// not copied, and `to` stays as it was.
QString replaceWithCopy(const QString &from, const QString &to)
{
    const FileRead source = readSealed(from);
    if (source.outcome == FileRead::Outcome::missing)
        return QString::fromLocal8Bit(std::strerror(ENOENT));
    if (source.outcome != FileRead::Outcome::read)
        return source.error;
    return replaceFile(to, [&source](QFile &target) { return target.write(source.bytes) == source.bytes.size(); });
}

}

QByteArray ScratchSeal::encodePayload(const QList<ScratchBlock> &blocks)
{
    const QJsonObject file{{"v", 1}, {"blocks", toJson(blocks)}};
    return QJsonDocument(file).toJson(QJsonDocument::Compact);
}

std::optional<QList<ScratchBlock>> ScratchSeal::decodePayload(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject file = document.object();
    const QJsonValue version = file.value(QLatin1String("v"));
    if (!version.isDouble() || version.toDouble() != std::floor(version.toDouble()))
        return std::nullopt;
    return blocksFromJson(file.value(QLatin1String("blocks")));
}

QByteArray ScratchSeal::randomKey()
{
    const CryptoLibrary &crypto = CryptoLibrary::process();
    QByteArray key(keySize, Qt::Uninitialized);
    if (!crypto.isLoaded() || crypto.RAND_bytes(bytes(key), keySize) != 1)
        return {};
    return key;
}

std::optional<QByteArray> ScratchSeal::seal(const QByteArray &key, const QByteArray &plaintext)
{
    const CryptoLibrary &crypto = CryptoLibrary::process();
    if (key.size() != keySize || !crypto.isLoaded())
        return std::nullopt;
    QByteArray out(nonceSize + plaintext.size() + tagSize, Qt::Uninitialized);
    unsigned char *nonce = bytes(out);
    unsigned char *cipher = nonce + nonceSize;
    if (crypto.RAND_bytes(nonce, nonceSize) != 1)
        return std::nullopt;

    CipherContext ctx(crypto.EVP_CIPHER_CTX_new(), crypto.EVP_CIPHER_CTX_free);
    int length = 0;
    int finalLength = 0;
    if (!ctx || crypto.EVP_EncryptInit_ex(ctx.get(), crypto.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || crypto.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) != 1
        || crypto.EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), nonce) != 1
        || crypto.EVP_EncryptUpdate(ctx.get(), cipher, &length, bytes(plaintext), int(plaintext.size())) != 1
        || crypto.EVP_EncryptFinal_ex(ctx.get(), cipher + length, &finalLength) != 1
        || length + finalLength != plaintext.size()
        || crypto.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tagSize, cipher + plaintext.size()) != 1)
        return std::nullopt;
    return out;
}

std::optional<QByteArray> ScratchSeal::open(const QByteArray &key, const QByteArray &sealed)
{
    if (key.size() != keySize || sealed.size() < nonceSize + tagSize)
        return std::nullopt;
    const CryptoLibrary &crypto = CryptoLibrary::process();
    if (!crypto.isLoaded())
        return std::nullopt;
    const qsizetype cipherSize = sealed.size() - nonceSize - tagSize;
    const unsigned char *nonce = bytes(sealed);
    const unsigned char *cipher = nonce + nonceSize;
    QByteArray tag = sealed.right(tagSize);
    QByteArray plain(cipherSize, Qt::Uninitialized);

    CipherContext ctx(crypto.EVP_CIPHER_CTX_new(), crypto.EVP_CIPHER_CTX_free);
    int length = 0;
    int finalLength = 0;
    if (!ctx || crypto.EVP_DecryptInit_ex(ctx.get(), crypto.EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || crypto.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, nonceSize, nullptr) != 1
        || crypto.EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(key), nonce) != 1
        || crypto.EVP_DecryptUpdate(ctx.get(), bytes(plain), &length, cipher, int(cipherSize)) != 1
        || crypto.EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tagSize, bytes(tag)) != 1
        || crypto.EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + length, &finalLength) != 1)
        return std::nullopt;
    plain.truncate(length + finalLength);
    return plain;
}

ScratchpadStore::ScratchpadStore(QString folder, QString service, SecretStore &secrets, Clock *clock)
    : m_folder(std::move(folder))
    , m_main(QDir(m_folder).filePath(QStringLiteral("scratchpad.nuvek")))
    , m_prev(QDir(m_folder).filePath(QStringLiteral("scratchpad.prev.nuvek")))
    , m_lost(QDir(m_folder).filePath(setAsideName(1, false)))
    , m_service(std::move(service))
    , m_secrets(secrets)
    , m_clock(clock)
{
}

ScratchpadStore::~ScratchpadStore()
{
    // Saves still waiting for the key can no longer get one: they end as failed, in order.
    const QList<Pending> waiting = std::exchange(m_waitingForKey, {});
    for (const Pending &pending : waiting) {
        if (pending.completion)
            m_queue.async([completion = pending.completion, this] { completion(m_canSave.load(), false, QString()); });
    }
    m_queue.waitUntilIdle();
}

std::optional<QList<ScratchBlock>> ScratchpadStore::readFile(const FileRead &file, const QList<QByteArray> &keys,
                                                             ScratchSaveProblem &failure, QByteArray *openedWith)
{
    using Cause = ScratchSaveProblem::Cause;
    switch (file.outcome) {
    case FileRead::Outcome::missing:
        failure = {Cause::fileUnreadable, {}, QString::fromLocal8Bit(std::strerror(ENOENT))};
        return std::nullopt;
    case FileRead::Outcome::unreadable:
        failure = {Cause::fileUnreadable, {}, file.error};
        return std::nullopt;
    case FileRead::Outcome::tooLarge:
        failure = {Cause::fileDamaged, {}, {}};
        return std::nullopt;
    case FileRead::Outcome::read:
        break;
    }
    // Too short to hold a nonce and a tag: no key opens it.
    if (file.bytes.size() < ScratchSeal::nonceSize + ScratchSeal::tagSize) {
        failure = {Cause::fileDamaged, {}, {}};
        return std::nullopt;
    }
    for (const QByteArray &key : keys) {
        const auto plain = ScratchSeal::open(key, file.bytes);
        if (!plain)
            continue;
        auto blocks = ScratchSeal::decodePayload(*plain);
        if (!blocks) {
            failure = {Cause::fileDamaged, {}, {}};
            return std::nullopt;
        }
        if (openedWith)
            *openedWith = key;
        return blocks;
    }
    failure = {Cause::fileNotOpened, {}, {}};
    return std::nullopt;
}

void ScratchpadStore::turnSavingOff(ScratchSaveProblem cause)
{
    m_offCause = std::move(cause);
    m_canSave = false;
}

void ScratchpadStore::removeStaleTemporaryFiles() const
{
    // Only this run writes these files, and none of its saves has started yet.
    const QDir folder(m_folder);
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        if (isOwnTemporary(name))
            QFile::remove(folder.filePath(name));
    }
}

void ScratchpadStore::setWaitingForKey(bool waiting)
{
    if (m_keyLookupWaiting == waiting)
        return;
    m_keyLookupWaiting = waiting;
    Q_EMIT waitingForKeyChanged(waiting);
}

QStringList ScratchpadStore::setAsideFiles() const
{
    QList<std::pair<std::pair<int, bool>, QString>> found;
    const QStringList names = QDir(m_folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        if (const auto number = setAsideNumber(name))
            found.append({*number, name});
    }
    // Newest first; within one set-aside the document before its previous copy.
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        return a.first.first != b.first.first ? a.first.first > b.first.first : a.first.second < b.first.second;
    });
    QStringList files;
    for (const auto &entry : found)
        files.append(entry.second);
    return files;
}

std::optional<QList<ScratchBlock>> ScratchpadStore::setAside()
{
    using Cause = ScratchSaveProblem::Cause;
    const QDir folder(m_folder);
    // Set-aside numbers are used in order and never given back, so the first number whose two
    // names are both free comes after every earlier set-aside.
    constexpr int mostSetAsides = 100000;
    int number = 1;
    while (number <= mostSetAsides
           && (isTaken(folder.filePath(setAsideName(number, false))) || isTaken(folder.filePath(setAsideName(number, true)))))
        ++number;
    if (number > mostSetAsides) {
        turnSavingOff({Cause::cannotSetAside, {}, QStringLiteral("no free name is left")});
        return std::nullopt;
    }
    const QString mainName = setAsideName(number, false), prevName = setAsideName(number, true);
    // The previous copy first: when it cannot be moved nothing has moved, and the document never
    // leaves its copy behind to be replaced by the next save's backup.
    const bool hasPrev = isTaken(m_prev);
    if (hasPrev) {
        if (const int error = moveWithoutReplacing(m_prev, folder.filePath(prevName)); error != 0) {
            turnSavingOff({Cause::cannotSetAside, {}, QString::fromLocal8Bit(std::strerror(error))});
            return std::nullopt;
        }
    }
    if (const int error = moveWithoutReplacing(m_main, folder.filePath(mainName)); error != 0) {
        if (hasPrev)
            moveWithoutReplacing(folder.filePath(prevName), m_prev);
        turnSavingOff({Cause::cannotSetAside, {}, QString::fromLocal8Bit(std::strerror(error))});
        return std::nullopt;
    }
    m_notice = {ScratchKeyNotice::Kind::setAside, hasPrev ? QStringList{mainName, prevName} : QStringList{mainName}, {}};
    return QList<ScratchBlock>{};
}

bool ScratchpadStore::restoreSetAside(const QList<QByteArray> &keys)
{
    // The newest set-aside document that opens goes back in place, with its previous copy; the
    // two names are free, so nothing is replaced.
    const QDir folder(m_folder);
    for (const QString &name : setAsideFiles()) {
        const auto number = setAsideNumber(name);
        ScratchSaveProblem ignored;
        if (number->second || !readFile(readSealed(folder.filePath(name)), keys, ignored))
            continue;
        if (moveWithoutReplacing(folder.filePath(name), m_main) != 0)
            return false;
        QStringList restored{name};
        const QString prevName = setAsideName(number->first, true);
        if (isTaken(folder.filePath(prevName)) && moveWithoutReplacing(folder.filePath(prevName), m_prev) == 0)
            restored.append(prevName);
        m_notice = {ScratchKeyNotice::Kind::restored, restored, {}};
        return true;
    }
    return false;
}

QCoro::Task<std::optional<QList<ScratchBlock>>> ScratchpadStore::load()
{
    using Cause = ScratchSaveProblem::Cause;
    removeStaleTemporaryFiles();
    FileRead main = readSealed(m_main);
    const bool noDocument = main.outcome == FileRead::Outcome::missing;
    // No document: a fresh start, without a key lookup, unless files were set aside and nothing
    // has been saved since (their key may answer again).
    if (noDocument && (isTaken(m_prev) || setAsideFiles().isEmpty()))
        co_return QList<ScratchBlock>{};

    QPointer<ScratchpadStore> self(this);
    setWaitingForKey(true);
    const SecretStore::ReadAllResult answer = co_await m_secrets.readAll(m_service, keyAccount);
    if (!self)
        co_return std::nullopt;
    setWaitingForKey(false);
    QList<QByteArray> keys;
    for (const QByteArray &secret : answer.secrets) {
        if (secret.size() == ScratchSeal::keySize && !keys.contains(secret))
            keys.append(secret);
    }
    if (noDocument) {
        if (answer.status != SecretStore::Status::ok || !restoreSetAside(keys))
            co_return QList<ScratchBlock>{};
        main = readSealed(m_main);
    }

    // The keyring shows no key, but it may hold one where it does not show it: the files are
    // moved aside, never removed, and a new key is made at the first save.
    if (answer.status == SecretStore::Status::notFound)
        co_return setAside();
    if (answer.status != SecretStore::Status::ok || answer.secrets.isEmpty()) {
        turnSavingOff({Cause::noKey, answer.status, {}});
        co_return std::nullopt;
    }
    if (keys.isEmpty()) {
        turnSavingOff({Cause::keyUnusable, {}, {}});
        co_return std::nullopt;
    }

    // The document's own file tells why nothing could be read.
    ScratchSaveProblem failure, prevFailure;
    QByteArray key;
    QString shownName = QStringLiteral("scratchpad.nuvek");
    auto blocks = readFile(main, keys, failure, &key);
    if (!blocks) {
        auto prevBlocks = readFile(readSealed(m_prev), keys, prevFailure, &key);
        if (failure.cause == Cause::fileUnreadable) {
            // The main file is there but its bytes could not be had: it may hold the newest notes, so
            // nothing is ever written over it. The older copy may be shown meanwhile.
            failure.olderCopyShown = prevBlocks.has_value();
            turnSavingOff(failure);
            co_return prevBlocks;
        }
        if (!prevBlocks) {
            // Sealed with a key the keyring does not show now: rather than nothing, the newest
            // set-aside file that opens with a key it shows, with saving off.
            if (failure.cause == Cause::fileNotOpened || prevFailure.cause == Cause::fileNotOpened) {
                for (const QString &name : setAsideFiles()) {
                    ScratchSaveProblem ignored;
                    if (auto earlier = readFile(readSealed(QDir(m_folder).filePath(name)), keys, ignored)) {
                        turnSavingOff({Cause::setAsideShown, {}, name});
                        co_return earlier;
                    }
                }
            }
            turnSavingOff(failure);
            co_return std::nullopt;
        }
        m_keepPrev = true;
        blocks = std::move(prevBlocks);
        shownName = QStringLiteral("scratchpad.prev.nuvek");
    }
    m_cachedKey = key;

    // Several keys answer: set-aside files that open with another one stay as they are, and are
    // named.
    if (keys.size() > 1) {
        QList<QByteArray> others = keys;
        others.removeAll(key);
        QStringList kept;
        for (const QString &name : setAsideFiles()) {
            ScratchSaveProblem ignored;
            if (readFile(readSealed(QDir(m_folder).filePath(name)), others, ignored))
                kept.append(name);
        }
        if (!kept.isEmpty())
            m_notice = {ScratchKeyNotice::Kind::otherKeyKept, kept, shownName};
    }
    co_return blocks;
}

void ScratchpadStore::save(QList<ScratchBlock> blocks, bool sync, Completion completion)
{
    if (m_cachedKey.isEmpty() && m_canSave.load()) {
        m_waitingForKey.append(Pending{std::move(blocks), std::move(completion)});
        if (!m_fetchingKey) {
            m_fetchingKey = true;
            fetchKey();
        }
        if (sync) {
            // Only the first save of a run that started without a file gets here; at quit that
            // is the last thing the process does. The keyring may be waiting for the user: with a
            // clock the wait is bounded, and this save then stays behind, ending as failed when
            // the store goes.
            QEventLoop loop;
            m_keySettled = [&loop] { loop.quit(); };
            ClockTimer limit;
            if (m_clock)
                limit = m_clock->after(syncKeyWait, [&loop] { loop.quit(); });
            if (m_fetchingKey)
                loop.exec();
            m_keySettled = nullptr;
            m_queue.waitUntilIdle();
        }
        return;
    }
    Pending pending{std::move(blocks), std::move(completion)};
    if (sync) {
        dispatch(std::move(pending));
        m_queue.waitUntilIdle();
    } else {
        dispatch(std::move(pending));
    }
}

void ScratchpadStore::waitUntilIdle()
{
    m_queue.waitUntilIdle();
}

QCoro::Task<> ScratchpadStore::fetchKey()
{
    using Cause = ScratchSaveProblem::Cause;
    QPointer<ScratchpadStore> self(this);
    QByteArray key;
    std::optional<ScratchSaveProblem> failed;
    setWaitingForKey(true);
    const SecretStore::ReadResult read = co_await m_secrets.read(m_service, keyAccount);
    if (!self)
        co_return;
    if (read.status == SecretStore::Status::ok && read.data && read.data->size() == ScratchSeal::keySize) {
        key = *read.data;
    } else if (read.status == SecretStore::Status::ok && read.data) {
        failed = ScratchSaveProblem{Cause::keyUnusable, {}, {}};
    } else if (read.status == SecretStore::Status::notFound) {
        key = ScratchSeal::randomKey();
        if (key.isEmpty())
            failed = ScratchSaveProblem{Cause::noKey, SecretStore::Status::ok, {}};
        if (!failed) {
            const SecretStore::Status added = co_await m_secrets.write(m_service, keyAccount, key);
            if (!self)
                co_return;
            if (added != SecretStore::Status::ok)
                failed = ScratchSaveProblem{Cause::noKey, added, {}};
        }
    } else {
        failed = ScratchSaveProblem{Cause::noKey, read.status, {}};
    }

    m_fetchingKey = false;
    setWaitingForKey(false);
    const QList<Pending> waiting = std::exchange(m_waitingForKey, {});
    if (failed) {
        // The first waiting save fails and turns saving off; the rest find saving off.
        turnSavingOff(*failed);
        bool first = true;
        for (const Pending &pending : waiting) {
            m_queue.async([completion = pending.completion, first] {
                if (completion)
                    completion(false, !first, QString());
            });
            first = false;
        }
    } else {
        m_cachedKey = key;
        for (const Pending &pending : waiting)
            dispatch(pending);
    }
    if (m_keySettled)
        m_keySettled();
}

void ScratchpadStore::dispatch(Pending pending)
{
    m_queue.async([this, key = m_cachedKey, pending = std::move(pending)] {
        QString failure;
        if (m_canSave.load())
            failure = write(key, pending.blocks);
        if (pending.completion)
            pending.completion(m_canSave.load(), failure.isEmpty(), failure);
    });
}

QString ScratchpadStore::write(const QByteArray &key, const QList<ScratchBlock> &blocks)
{
    // A document beyond the bound would never be read back: it is not written.
    const QByteArray payload = ScratchSeal::encodePayload(blocks);
    if (payload.size() > ScratchSeal::maxPayloadSize)
        return QStringLiteral("it is larger than Nuvek can keep");
    if (!QDir().mkpath(m_folder))
        return QStringLiteral("the folder “%1” cannot be made (%2)").arg(QDir::toNativeSeparators(m_folder), systemError());
    // Something by the main file's name (a link to nothing too) is copied; the copy reads it
    // through and fails, leaving the previous copy as it was, where it cannot.
    if (!m_keepPrev && isTaken(m_main)) {
        // The previous copy holds an earlier document: one that cannot be read through to its
        // end is not written over, so the save waits until it can be read or is moved away.
        if (const FileRead prev = probeFile(m_prev, ScratchSeal::maxFileSize); prev.isUnread())
            return QStringLiteral("the copy of the last version “%1” cannot be read (%2), and Nuvek does not write over "
                                  "what it cannot read; make it readable or move it out of the folder")
                .arg(QDir::toNativeSeparators(m_prev), prev.error);
        if (const QString error = replaceWithCopy(m_main, m_prev); !error.isEmpty())
            return QStringLiteral("the copy of the last version cannot be written (%1)").arg(error);
    }
    const auto sealed = ScratchSeal::seal(key, payload);
    if (!sealed)
        return QStringLiteral("it cannot be sealed");
    if (const QString error = replaceFile(m_main, [&sealed](QFile &file) { return file.write(*sealed) == sealed->size(); });
        !error.isEmpty())
        return QStringLiteral("“%1” cannot be written (%2)").arg(QDir::toNativeSeparators(m_main), error);
    if (m_keepPrev) {
        // The previous copy stays the one to fall back to until the main file reads back.
        const FileRead written = readSealed(m_main);
        if (written.outcome == FileRead::Outcome::read && ScratchSeal::open(key, written.bytes))
            m_keepPrev = false;
    }
    return {};
}
