#include "MediaMonitor/ArtworkFetcher.h"

#include "Platform/ModuleHttpTransport.h"

#include <QFile>
#include <QLoggingCategory>

#include <algorithm>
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

ArtworkFetcher::ArtworkFetcher(Clock &clock, qint64 cap, QObject *parent, HttpTransport *transport)
    : QObject(parent)
    , m_clock(clock)
    , m_cap(cap)
    , m_network(transport)
    , m_files(std::make_shared<FileReads>())
{
    m_files->owner = this;
}

ArtworkFetcher::~ArtworkFetcher()
{
    // Reads still running drop their results; results already posted go with this object.
    {
        std::lock_guard guard(m_files->lock);
        m_files->owner = nullptr;
    }
    // Downloads still running go before the transport they came from.
    while (!m_pending.empty())
        cancel(m_pending.begin()->first);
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

void ArtworkFetcher::fetch(const QString &slot, const QUrl &url, Done done)
{
    cancel(slot);
    const quint64 id = ++m_nextId;
    Pending &pending = m_pending[slot];
    pending.id = id;
    pending.done = std::move(done);
    if (!isAllowed(url))
        finishLater(slot, id);
    else if (url.isLocalFile())
        readLocal(slot, id, url.toLocalFile());
    else
        download(slot, id, url);
}

int ArtworkFetcher::downloadsRunning() const
{
    return int(std::count_if(m_pending.begin(), m_pending.end(), [](const auto &entry) { return entry.second.reply; }));
}

void ArtworkFetcher::finishLater(const QString &slot, quint64 id)
{
    QMetaObject::invokeMethod(this, [this, slot, id] { finish(slot, id, std::nullopt); }, Qt::QueuedConnection);
}

void ArtworkFetcher::finish(const QString &slot, quint64 id, std::optional<QByteArray> bytes)
{
    auto it = m_pending.find(slot);
    if (it == m_pending.end() || it->second.id != id)
        return; // replaced by a later fetch
    Done done = std::move(it->second.done);
    cancel(slot);
    done(std::move(bytes));
}

void ArtworkFetcher::cancel(const QString &slot)
{
    auto it = m_pending.find(slot);
    if (it == m_pending.end())
        return;
    if (HttpExchange *reply = it->second.reply) {
        reply->disconnect(this);
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
    m_pending.erase(it); // a file read still running finds its slot taken or gone
}

std::optional<QByteArray> ArtworkFetcher::readFile(const QByteArray &path, qint64 cap)
{
    // The name is looked up once, and O_PATH opens nothing: a FIFO or a device found there is
    // not opened (a FIFO would wait for a writer, a device may act on being opened), and what is
    // read below is the file checked here, whatever takes the name meanwhile.
    const int found = ::open(path.constData(), O_PATH | O_CLOEXEC);
    if (found < 0)
        return std::nullopt;
    struct stat checked;
    int fd = -1;
    if (::fstat(found, &checked) == 0 && S_ISREG(checked.st_mode) && checked.st_size <= cap) {
        // A descriptor opened with O_PATH cannot be read; its own link in /proc opens the same
        // file (the same inode, whatever the name points to now) for reading.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(found);
        fd = ::open(self.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    ::close(found);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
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
    ::close(fd);
    if (bytes.isEmpty() || bytes.size() > cap)
        return std::nullopt;
    return bytes;
}

void ArtworkFetcher::readLocal(const QString &slot, quint64 id, const QString &path)
{
    {
        std::lock_guard guard(m_files->lock);
        if (m_files->running >= maxFileReads) {
            qCWarning(lcArtwork, "%d cover reads have not finished; another one is refused", maxFileReads);
            finishLater(slot, id);
            return;
        }
        ++m_files->running;
    }
    auto reader = [files = m_files, file = QFile::encodeName(path), cap = m_cap, slot, id] {
        std::optional<QByteArray> bytes = readFile(file, cap);
        std::lock_guard guard(files->lock);
        --files->running;
        if (ArtworkFetcher *owner = files->owner) {
            QMetaObject::invokeMethod(
                owner, [owner, slot, id, bytes = std::move(bytes)]() mutable { owner->finish(slot, id, std::move(bytes)); },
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
        finishLater(slot, id);
    }
}

void ArtworkFetcher::download(const QString &slot, quint64 id, const QUrl &url)
{
    if (downloadsRunning() >= maxDownloads) {
        qCWarning(lcArtwork, "%d cover downloads are running; another one is refused", maxDownloads);
        finishLater(slot, id);
        return;
    }
    if (!m_network) {
        m_ownNetwork = std::make_unique<ModuleHttpTransport>();
        m_network = m_ownNetwork.get();
    }
    HttpRequest request;
    request.url = url;
    // Redirects may only lead to another http/https address.
    request.redirects = HttpRequest::Redirects::noLessSafe;
    request.maxRedirects = 5;
    HttpExchange *reply = m_network->send(request);
    Pending &pending = m_pending[slot];
    pending.reply = reply;
    // From the request to the last byte, so a server that sends a byte now and then cannot keep
    // a download open.
    pending.deadline = m_clock.after(downloadDeadline, [this, slot, id] { finish(slot, id, std::nullopt); });
    connect(reply, &HttpExchange::readyRead, this, [this, slot, id] { received(slot, id, false); });
    connect(reply, &HttpExchange::finished, this, [this, slot, id] { received(slot, id, true); });
}

void ArtworkFetcher::received(const QString &slot, quint64 id, bool finished)
{
    auto it = m_pending.find(slot);
    if (it == m_pending.end() || it->second.id != id || !it->second.reply)
        return;
    Pending &pending = it->second;
    if (finished && pending.reply->failure() != HttpExchange::Failure::none) {
        finish(slot, id, std::nullopt);
        return;
    }
    pending.body.append(pending.reply->readAll());
    if (pending.body.size() > m_cap)
        finish(slot, id, std::nullopt);
    else if (finished)
        finish(slot, id, pending.body.isEmpty() ? std::nullopt : std::optional(std::move(pending.body)));
}
