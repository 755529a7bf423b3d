#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;

// Reads a player's cover image from its art URL: a local file (file://) or an http/https
// download, at most `cap` bytes either way. Other schemes are ignored, and a cover larger than
// the cap gives nothing, so a player cannot make us read or hold an unbounded amount.
class ArtworkFetcher : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 defaultCap = 4 * 1024 * 1024;

    explicit ArtworkFetcher(qint64 cap = defaultCap, QObject *parent = nullptr);

    // Whether `url` is one we read at all.
    static bool isAllowed(const QUrl &url);

    // Calls `done` with the bytes, or none when the URL is not allowed, cannot be read or is too
    // large. File reads complete at once; downloads later on the event loop (after 15 s at most).
    void fetch(const QUrl &url, std::function<void(std::optional<QByteArray>)> done);

private:
    qint64 m_cap;
    QNetworkAccessManager *m_network = nullptr;
};
