#include "ScratchpadFeature/ScratchpadStore.h"

#include "Platform/FileRead.h"
#include "Platform/SecretStore.h"
#include "ScratchpadFeature/CryptoLibrary.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRandomGenerator>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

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

// Copies `from` over `to` the way a save replaces a file; why it failed, or empty.
QString replaceWithCopy(const QString &from, const QString &to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    QString readError;
    const QString error = replaceFile(to, [&source, &readError](QFile &target) {
        QByteArray chunk(1 << 16, Qt::Uninitialized);
        for (;;) {
            const qint64 n = source.read(chunk.data(), chunk.size());
            if (n < 0)
                readError = source.errorString();
            if (n <= 0)
                return n == 0;
            if (target.write(chunk.constData(), n) != n)
                return false;
        }
    });
    return readError.isEmpty() ? error : readError;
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

ScratchpadStore::ScratchpadStore(QString folder, QString service, SecretStore &secrets)
    : m_folder(std::move(folder))
    , m_main(QDir(m_folder).filePath(QStringLiteral("scratchpad.nuvek")))
    , m_prev(QDir(m_folder).filePath(QStringLiteral("scratchpad.prev.nuvek")))
    , m_lost(QDir(m_folder).filePath(QStringLiteral("scratchpad.lost.nuvek")))
    , m_service(std::move(service))
    , m_secrets(secrets)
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

std::optional<QList<ScratchBlock>> ScratchpadStore::readFile(const FileRead &file, ScratchSaveProblem &failure) const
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
    const auto plain = ScratchSeal::open(m_cachedKey, file.bytes);
    // Too short to hold a nonce and a tag: no key opens it.
    if (!plain) {
        failure = {file.bytes.size() < ScratchSeal::nonceSize + ScratchSeal::tagSize ? Cause::fileDamaged : Cause::fileNotOpened, {}, {}};
        return std::nullopt;
    }
    auto blocks = ScratchSeal::decodePayload(*plain);
    if (!blocks)
        failure = {Cause::fileDamaged, {}, {}};
    return blocks;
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

QCoro::Task<std::optional<QList<ScratchBlock>>> ScratchpadStore::load()
{
    removeStaleTemporaryFiles();
    const FileRead main = readSealed(m_main);
    if (main.outcome == FileRead::Outcome::missing)
        co_return QList<ScratchBlock>{};

    QPointer<ScratchpadStore> self(this);
    const SecretStore::ReadResult key = co_await m_secrets.read(m_service, keyAccount);
    if (!self)
        co_return std::nullopt;

    if (key.status == SecretStore::Status::notFound) {
        // Without its key the file can never be opened again: set it aside and start afresh. The
        // rename replaces an older lost file in one step, so a failed one leaves that in place;
        // an older lost file that cannot be read is never replaced.
        if (const FileRead lost = probeFile(m_lost); lost.outcome == FileRead::Outcome::unreadable) {
            turnSavingOff({ScratchSaveProblem::Cause::cannotSetAside, {},
                           QStringLiteral("scratchpad.lost.nuvek, which is there, cannot be read: %1").arg(lost.error)});
            co_return std::nullopt;
        }
        if (::rename(QFile::encodeName(m_main).constData(), QFile::encodeName(m_lost).constData()) != 0) {
            turnSavingOff({ScratchSaveProblem::Cause::cannotSetAside, {}, QString::fromLocal8Bit(std::strerror(errno))});
            co_return std::nullopt;
        }
        // The previous copy was sealed with the same lost key; one that cannot be read stays.
        if (probeFile(m_prev).outcome != FileRead::Outcome::unreadable)
            QFile::remove(m_prev);
        co_return QList<ScratchBlock>{};
    }
    if (key.status != SecretStore::Status::ok || !key.data) {
        turnSavingOff({ScratchSaveProblem::Cause::noKey, key.status, {}});
        co_return std::nullopt;
    }
    if (key.data->size() != ScratchSeal::keySize) {
        turnSavingOff({ScratchSaveProblem::Cause::keyUnusable, {}, {}});
        co_return std::nullopt;
    }
    m_cachedKey = *key.data;

    // The document's own file tells why nothing could be read.
    ScratchSaveProblem failure, prevFailure;
    if (auto blocks = readFile(main, failure))
        co_return blocks;
    auto prevBlocks = readFile(readSealed(m_prev), prevFailure);
    if (failure.cause == ScratchSaveProblem::Cause::fileUnreadable) {
        // The main file is there but its bytes could not be had: it may hold the newest notes, so
        // nothing is ever written over it. The older copy may be shown meanwhile.
        failure.olderCopyShown = prevBlocks.has_value();
        turnSavingOff(failure);
        co_return prevBlocks;
    }
    if (prevBlocks) {
        m_keepPrev = true;
        co_return prevBlocks;
    }
    turnSavingOff(failure);
    co_return std::nullopt;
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
            // is the last thing the process does.
            QEventLoop loop;
            m_keySettled = [&loop] { loop.quit(); };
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
    if (!m_keepPrev && probeFile(m_main).outcome != FileRead::Outcome::missing) {
        // The previous copy holds an earlier document: one that cannot be read is not written
        // over, so the save waits until it can be read or is moved away.
        if (const FileRead prev = probeFile(m_prev); prev.outcome == FileRead::Outcome::unreadable)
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
