#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

// Reads a player's cover image from its art URL: a local file (file://) or an http/https
// download, at most `cap` bytes either way. Other schemes are ignored, and a cover larger than
// the cap gives nothing, so a player cannot make us read or hold an unbounded amount.
//
// A local cover is read only from a regular file (a FIFO or a device named by a player would
// block or act when opened), on a thread of its own: a file on a network mount that stopped
// answering can block for ever, and must not block the caller's thread. At most
// `maxFileReads` such reads run at once; more are refused.
class ArtworkFetcher : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 defaultCap = 4 * 1024 * 1024;
    static constexpr int maxFileReads = 4;

    explicit ArtworkFetcher(qint64 cap = defaultCap, QObject *parent = nullptr);
    ~ArtworkFetcher() override;

    // Whether `url` is one we read at all.
    static bool isAllowed(const QUrl &url);

    // Calls `done` with the bytes, or none when the URL is not allowed, cannot be read or is too
    // large. `done` is called later on this object's event loop, never inside fetch(); downloads
    // take 15 s at most, and a file read that never ends never calls it.
    void fetch(const QUrl &url, std::function<void(std::optional<QByteArray>)> done);

    // The blocking read of one local cover (at most `cap` bytes, only from a regular file).
    static std::optional<QByteArray> readFile(const QByteArray &path, qint64 cap);

private:
    struct FileReads;
    void readLocal(const QString &path, std::function<void(std::optional<QByteArray>)> done);
    void finishRead(quint64 id, std::optional<QByteArray> bytes);
    void download(const QUrl &url, std::function<void(std::optional<QByteArray>)> done);

    qint64 m_cap;
    QNetworkAccessManager *m_network = nullptr;
    std::shared_ptr<FileReads> m_files;
    QHash<quint64, std::function<void(std::optional<QByteArray>)>> m_waiting;
    quint64 m_nextRead = 0;
};
