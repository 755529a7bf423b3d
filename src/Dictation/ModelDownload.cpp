#include "Dictation/ModelDownload.h"

#include "Platform/HttpTransport.h"

#include <QCoroSignal>
#include <QFile>
#include <QRegularExpression>

#include <memory>

void DownloadControl::cancel()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    if (reply)
        reply->abort(); // the download's coroutine resumes (and may end) inside this call
    Q_EMIT wake();
}

namespace {

enum class Outcome { done, retryResuming, retryFromStart, fatal };

struct Attempt
{
    Outcome outcome = Outcome::done;
    QString error;
};

// The first byte of a "bytes first-last/total" Content-Range, and its total (-1 when "*").
std::optional<std::pair<qint64, qint64>> contentRange(const QByteArray &header)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*bytes\s+(\d+)-(\d+)/(\d+|\*)\s*$)"));
    const auto match = pattern.match(QString::fromLatin1(header));
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 total = match.captured(3) == QLatin1String("*") ? -1 : match.captured(3).toLongLong();
    return std::make_pair(match.captured(1).toLongLong(), total);
}

// State of one request, shared with the reply's signal handlers.
struct Transfer
{
    QFile file;
    qint64 size = 0;   // the file's expected length: never more is written
    qint64 offset = 0; // bytes already on disk when this answer's body starts
    qint64 total = -1; // the whole file's length as the server tells it, when it does
    bool accepted = false;
    Attempt failure{Outcome::done, {}};
};

QCoro::Task<Attempt> fetchOnce(HttpTransport &network, Clock &clock, const QUrl &url, const QString &destination,
                               qint64 size, bool resume, QByteArray &validator,
                               const std::function<void(double)> &progress, DownloadControl *control,
                               const DownloadPolicy &policy)
{
    auto transfer = std::make_shared<Transfer>();
    transfer->size = size;
    transfer->file.setFileName(destination);
    if (!transfer->file.open(QIODevice::ReadWrite))
        co_return Attempt{Outcome::fatal, QStringLiteral("Cannot write %1: %2").arg(destination, transfer->file.errorString())};
    if (!resume || validator.isEmpty() || transfer->file.size() > size)
        transfer->file.resize(0);
    transfer->offset = transfer->file.size();
    transfer->file.seek(transfer->offset);

    HttpRequest request;
    request.url = url;
    if (transfer->offset > 0) {
        request.headers.append({"Range", "bytes=" + QByteArray::number(transfer->offset) + '-'});
        request.headers.append({"If-Range", validator});
    }
    HttpExchange *reply = network.send(request);
    control->reply = reply;

    // Decides on the answer once its headers are in: accept it, or note why not (a refused answer
    // ends when its body starts; aborting it here would make Qt report a second error).
    auto decide = [transfer, reply, &validator] {
        if (transfer->accepted || transfer->failure.outcome != Outcome::done)
            return;
        const int status = reply->status();
        const qint64 length = reply->contentLength();
        if (status == 206) {
            const auto range = contentRange(reply->header("Content-Range"));
            if (!range || range->first != transfer->offset) {
                transfer->failure = {Outcome::retryFromStart, QStringLiteral("The server resumed the download at the wrong place.")};
                return;
            }
            transfer->total = range->second >= 0 ? range->second : (length >= 0 ? transfer->offset + length : -1);
        } else if (status == 200) {
            transfer->file.resize(0); // a whole answer: whatever came before is replaced
            transfer->file.seek(0);
            transfer->offset = 0;
            transfer->total = length;
        } else {
            transfer->failure = {Outcome::retryFromStart, QStringLiteral("The download server answered %1.").arg(status)};
            return;
        }
        // The file's length is known: an answer of another length is not the file.
        const qint64 offered = transfer->total >= 0 ? transfer->total : (length >= 0 ? transfer->offset + length : -1);
        if (offered >= 0 && offered != transfer->size) {
            transfer->failure = {Outcome::retryFromStart, QStringLiteral("The download server offers %1 bytes where %2 bytes are expected.")
                                                              .arg(offered)
                                                              .arg(transfer->size)};
            return;
        }
        // Resuming is only safe against the same file: remember its validator.
        validator = reply->header("ETag");
        if (validator.isEmpty())
            validator = reply->header("Last-Modified");
        transfer->accepted = true;
    };

    ClockTimer stall;
    auto watchStall = [&stall, &clock, reply, transfer, &policy] {
        stall = clock.after(policy.stallLimit, [reply, transfer] {
            transfer->failure = {Outcome::retryResuming, QStringLiteral("The download stalled.")};
            reply->abort();
        });
    };
    watchStall();
    QObject::connect(reply, &HttpExchange::metaDataChanged, reply, decide);
    QObject::connect(reply, &HttpExchange::readyRead, reply, [=, &watchStall] {
        decide();
        if (!transfer->accepted) {
            reply->abort(); // a refused answer's body is never read: it may not end
            return;
        }
        const QByteArray data = reply->readAll();
        watchStall();
        if (transfer->file.pos() + data.size() > transfer->size) {
            transfer->failure = {Outcome::retryFromStart,
                                 QStringLiteral("The download server sent more than the %1 bytes expected.").arg(transfer->size)};
            reply->abort();
            return;
        }
        if (transfer->file.write(data) != data.size()) {
            transfer->failure = {Outcome::fatal,
                                 QStringLiteral("Cannot write %1: %2").arg(transfer->file.fileName(), transfer->file.errorString())};
            reply->abort();
            return;
        }
        if (transfer->total > 0 && progress)
            progress(std::min(1.0, double(transfer->file.pos()) / double(transfer->total)));
    });

    if (!reply->isFinished())
        co_await qCoro(reply, &HttpExchange::finished);
    stall.cancel();
    control->reply = nullptr;
    reply->disconnect();
    reply->deleteLater();

    if (control->cancelled())
        co_return Attempt{Outcome::fatal, QStringLiteral("The download was cancelled.")};
    if (transfer->failure.outcome != Outcome::done)
        co_return transfer->failure;
    decide();
    if (transfer->failure.outcome != Outcome::done)
        co_return transfer->failure;
    if (reply->failure() != HttpExchange::Failure::none)
        co_return Attempt{Outcome::retryResuming, reply->errorString()};
    if (!transfer->file.flush())
        co_return Attempt{Outcome::fatal, QStringLiteral("Cannot write %1: %2").arg(destination, transfer->file.errorString())};
    if (transfer->file.size() != transfer->size)
        co_return Attempt{Outcome::retryResuming, QStringLiteral("The download ended early.")};
    co_return Attempt{};
}

}

QCoro::Task<Result<void, QString>> downloadFile(HttpTransport &network, Clock &clock, QUrl url,
                                                QString destination, qint64 size, std::function<void(double)> progress,
                                                DownloadControl *control, DownloadPolicy policy)
{
    bool resume = false;
    QByteArray validator;
    QString lastError;
    for (int attempt = 1; attempt <= policy.attempts; ++attempt) {
        if (attempt > 1) {
            ClockTimer pause = clock.after(policy.pause, [control] { Q_EMIT control->wake(); });
            if (!control->cancelled())
                co_await qCoro(control, &DownloadControl::wake);
        }
        if (control->cancelled())
            co_return Failure{QStringLiteral("The download was cancelled.")};
        const Attempt result
            = co_await fetchOnce(network, clock, url, destination, size, resume, validator, progress, control, policy);
        switch (result.outcome) {
        case Outcome::done:
            co_return {};
        case Outcome::fatal:
            co_return Failure{result.error};
        case Outcome::retryResuming:
            resume = true;
            break;
        case Outcome::retryFromStart:
            resume = false;
            validator.clear();
            break;
        }
        lastError = result.error;
    }
    co_return Failure{lastError};
}
