#include "MediaMonitor/ArtworkFetcher.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

ArtworkFetcher::ArtworkFetcher(qint64 cap, QObject *parent)
    : QObject(parent)
    , m_cap(cap)
{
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
        done(std::nullopt);
        return;
    }
    if (url.isLocalFile()) {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) {
            done(std::nullopt);
            return;
        }
        // Read one byte past the cap to tell "exactly the cap" from "larger".
        QByteArray bytes = file.read(m_cap + 1);
        if (bytes.isEmpty() || bytes.size() > m_cap)
            done(std::nullopt);
        else
            done(bytes);
        return;
    }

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
