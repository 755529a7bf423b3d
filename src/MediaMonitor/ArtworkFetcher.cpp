#include "MediaMonitor/ArtworkFetcher.h"

#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcArtwork, "app.nuvek.media")

// Shared by the fetcher and its reading threads, which may outlive it.
struct ArtworkFetcher::FileReads
{
    std::mutex lock;
    ArtworkFetcher *owner = nullptr; // none once the fetcher is gone
    int running = 0;
};

ArtworkFetcher::ArtworkFetcher(qint64 cap, QObject *parent)
    : QObject(parent)
    , m_cap(cap)
    , m_files(std::make_shared<FileReads>())
{
    m_files->owner = this;
}

ArtworkFetcher::~ArtworkFetcher()
{
    // Reads still running drop their results; results already posted go with this object.
    std::lock_guard guard(m_files->lock);
    m_files->owner = nullptr;
}

bool ArtworkFetcher::isAllowed(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("file"))
        return url.isLocalFile() && !url.toLocalFile().isEmpty();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}

void ArtworkFetcher::fetch(const QUrl &url, std::function<void(std::optional<QByteArray>)> done)
{
    if (!isAllowed(url)) {
        QMetaObject::invokeMethod(this, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
        return;
    }
    if (url.isLocalFile())
        readLocal(url.toLocalFile(), std::move(done));
    else
        download(url, std::move(done));
}

std::optional<QByteArray> ArtworkFetcher::readFile(const QByteArray &path, qint64 cap)
{
    // Looked at before it is opened: opening a FIFO waits for a writer, opening a device may
    // act on it.
    struct stat info;
    if (::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // And again once open, in case another file took its place meanwhile.
    QByteArray bytes;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= cap) {
        // One byte past the cap tells "exactly the cap" from "larger" (the file may grow).
        char chunk[64 * 1024];
        while (bytes.size() <= cap) {
            const ssize_t n = ::read(fd, chunk, size_t(std::min<qint64>(sizeof chunk, cap + 1 - bytes.size())));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                bytes.clear();
                break;
            }
            if (n == 0)
                break;
            bytes.append(chunk, n);
        }
    }
    ::close(fd);
    if (bytes.isEmpty() || bytes.size() > cap)
        return std::nullopt;
    return bytes;
}

void ArtworkFetcher::readLocal(const QString &path, std::function<void(std::optional<QByteArray>)> done)
{
    {
        std::lock_guard guard(m_files->lock);
        if (m_files->running >= maxFileReads) {
            qCWarning(lcArtwork, "%d cover reads have not finished; another one is refused", maxFileReads);
            QMetaObject::invokeMethod(this, [done = std::move(done)] { done(std::nullopt); }, Qt::QueuedConnection);
            return;
        }
        ++m_files->running;
    }
    const quint64 id = ++m_nextRead;
    m_waiting.insert(id, std::move(done));
    auto reader = [files = m_files, file = QFile::encodeName(path), cap = m_cap, id] {
        std::optional<QByteArray> bytes = readFile(file, cap);
        std::lock_guard guard(files->lock);
        --files->running;
        if (ArtworkFetcher *owner = files->owner) {
            QMetaObject::invokeMethod(
                owner, [owner, id, bytes = std::move(bytes)]() mutable { owner->finishRead(id, std::move(bytes)); },
                Qt::QueuedConnection);
        }
    };
    try {
        std::thread(std::move(reader)).detach();
    } catch (const std::system_error &) {
        {
            std::lock_guard guard(m_files->lock);
            --m_files->running;
        }
        QMetaObject::invokeMethod(this, [this, id] { finishRead(id, std::nullopt); }, Qt::QueuedConnection);
    }
}

void ArtworkFetcher::finishRead(quint64 id, std::optional<QByteArray> bytes)
{
    if (auto done = m_waiting.take(id))
        done(std::move(bytes));
}

void ArtworkFetcher::download(const QUrl &url, std::function<void(std::optional<QByteArray>)> done)
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(15000);
    // Redirects may only lead to another http/https address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply *reply = m_network->get(request);
    auto body = std::make_shared<QByteArray>();
    auto callback = std::make_shared<std::function<void(std::optional<QByteArray>)>>(std::move(done));
    const qint64 cap = m_cap;
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body, callback, cap] {
        body->append(reply->readAll());
        if (body->size() > cap && *callback) {
            auto cb = std::exchange(*callback, {});
            body->clear();
            reply->abort();
            cb(std::nullopt);
        }
    });
    connect(reply, &QNetworkReply::finished, reply, [reply, body, callback, cap] {
        reply->deleteLater();
        if (!*callback)
            return;
        auto cb = std::exchange(*callback, {});
        if (reply->error() != QNetworkReply::NoError) {
            cb(std::nullopt);
            return;
        }
        body->append(reply->readAll());
        if (body->isEmpty() || body->size() > cap)
            cb(std::nullopt);
        else
            cb(*body);
    });
}
