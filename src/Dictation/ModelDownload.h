#pragma once

#include "Domain/Result.h"
#include "Platform/Clock.h"
#include "Platform/HttpTransport.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

// Cancellation of a running download: aborts the request in flight and ends a pause between
// attempts at once. One per installation, shared by its coroutine and whoever may cancel it.
class DownloadControl final : public QObject
{
    Q_OBJECT
public:
    bool cancelled() const { return m_cancelled; }
    void cancel();

    QPointer<HttpExchange> reply; // the request in flight, if any

Q_SIGNALS:
    void wake(); // ends a pause

private:
    bool m_cancelled = false;
};

// Downloads one file of `size` bytes to `destination` over HTTP(S). Up to `attempts` tries,
// `pause` seconds apart on the clock. Only 200 and 206 count as answers; another status is retried
// from the start of the file. An answer that offers more than `size` bytes (its length, or its
// body as it comes) is cut off and retried from the start, so nothing beyond `size` reaches the
// disk whatever the server sends. A dropped or stalled connection (nothing received for
// `stallLimit` seconds), or one that ends short of `size`, is retried from what has arrived, with
// a Range request (and If-Range when the server gave a validator); a server that ignores the range
// and answers 200 starts the file over. `progress` gets the fraction of the file when the server
// tells its length. Errors of the local file end at once.
struct DownloadPolicy
{
    int attempts = 5;
    double pause = 2;
    double stallLimit = 60;
};

QCoro::Task<Result<void, QString>> downloadFile(HttpTransport &network, Clock &clock, QUrl url,
                                                QString destination, qint64 size, std::function<void(double)> progress,
                                                DownloadControl *control, DownloadPolicy policy = {});
