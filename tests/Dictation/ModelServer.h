#pragma once

#include "Support/LoopbackHttpServer.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QObject>
#include <QUrl>

// A loopback HTTP server for downloads: serves files by path, honours "Range: bytes=N-" with 206
// (and If-Range against its ETag), answers 404 for unknown paths, and can be told to answer a
// path with another status, to ignore ranges, or to drop the connection part-way through a body.
class ModelServer : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QString path;
        QByteArray range;   // the Range header, empty when none
        QByteArray ifRange; // the If-Range header
    };

    explicit ModelServer(QObject *parent = nullptr);

    QUrl baseURL() const;
    void serve(const QString &path, const QByteArray &body) { m_files.insert(path, body); }
    // The next `times` answers for `path` send only `bytes` bytes of the body, then close.
    void dropAfter(const QString &path, qint64 bytes, int times = 1) { m_drops.insert(path, {bytes, times}); }
    void answerStatus(const QString &path, int status) { m_statuses.insert(path, status); }
    // Answers for `path` send `extra` bytes beyond the file, with a Content-Length that counts
    // them or none at all.
    void oversize(const QString &path, qint64 extra, bool sendLength) { m_oversized.insert(path, {extra, sendLength}); }
    void setIgnoreRanges(bool ignore) { m_ignoreRanges = ignore; }
    // Requests for `path` are read and never answered.
    void hold(const QString &path) { m_held.append(path); }

    QList<Request> log;
    int count(const QString &path) const;

private:
    LoopbackHttpServer::Response answer(const LoopbackHttpServer::Request &received);

    LoopbackHttpServer m_http;
    QHash<QString, QByteArray> m_files;
    QHash<QString, std::pair<qint64, int>> m_drops;
    QHash<QString, int> m_statuses;
    QHash<QString, std::pair<qint64, bool>> m_oversized;
    QStringList m_held;
    bool m_ignoreRanges = false;
};
