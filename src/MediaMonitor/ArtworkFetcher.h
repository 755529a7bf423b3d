#pragma once

#include "Platform/Clock.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class HttpExchange;
class HttpTransport;

// Reads a player's cover image from its art URL: a local file (file://) or an http/https
// download, at most `cap` bytes either way. Other schemes are ignored, and a cover larger than
// the cap gives nothing, so a player cannot make us read or hold an unbounded amount.
//
// Every fetch belongs to a slot, one per requester (a player, say): a new fetch for a slot
// replaces the one still running there, so a player naming cover after cover holds one download
// at a time. A download ends downloadDeadline seconds (on the Clock) after it began, however
// slowly the server sends, and at most maxDownloads run at once; more are refused.
//
// A local cover is read only from a regular file: its name is looked up once, without opening
// what it names, and the file found there is checked and read (a FIFO or a device named by a
// player would block or act when opened). It is read on a thread of its own: a file on a
// network mount that stopped answering can block for ever, and must not block the caller's
// thread. At most `maxFileReads` such reads run at once; more are refused.
//
// Downloads go through `transport`, or one of the fetcher's own (ModuleHttpTransport) made on the
// first download.
class ArtworkFetcher : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 defaultCap = 4 * 1024 * 1024;
    static constexpr int maxFileReads = 4;
    static constexpr int maxDownloads = 4;
    static constexpr double downloadDeadline = 15;

    using Done = std::function<void(std::optional<QByteArray>)>;

    explicit ArtworkFetcher(Clock &clock, qint64 cap = defaultCap, QObject *parent = nullptr,
                            HttpTransport *transport = nullptr);
    ~ArtworkFetcher() override;

    // Whether `url` is one we read at all.
    static bool isAllowed(const QUrl &url);

    // Calls `done` with the bytes, or none when the URL is not allowed, cannot be read in time
    // or is too large. `done` is called later on this object's event loop, never inside fetch(),
    // and never once a later fetch for the same slot replaced this one; a file read that never
    // ends never calls it.
    void fetch(const QString &slot, const QUrl &url, Done done);

    // Downloads running now.
    int downloadsRunning() const;

    // The blocking read of one local cover (at most `cap` bytes, only from a regular file).
    static std::optional<QByteArray> readFile(const QByteArray &path, qint64 cap);

private:
    struct FileReads;
    // The fetch running for a slot.
    struct Pending
    {
        quint64 id = 0;
        Done done;
        HttpExchange *reply = nullptr; // while downloading
        ClockTimer deadline;
        QByteArray body;
    };
    void readLocal(const QString &slot, quint64 id, const QString &path);
    void download(const QString &slot, quint64 id, const QUrl &url);
    void received(const QString &slot, quint64 id, bool finished);
    void finishLater(const QString &slot, quint64 id);
    void finish(const QString &slot, quint64 id, std::optional<QByteArray> bytes);
    void cancel(const QString &slot);

    Clock &m_clock;
    qint64 m_cap;
    HttpTransport *m_network;
    std::unique_ptr<HttpTransport> m_ownNetwork;
    std::shared_ptr<FileReads> m_files;
    std::map<QString, Pending> m_pending; // by slot
    quint64 m_nextId = 0;
};
