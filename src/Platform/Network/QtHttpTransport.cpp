#include "Platform/Network/QtHttpTransport.h"

#include <QNetworkInformation>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

class QtHttpExchange final : public HttpExchange
{
public:
    // Takes the reply; both are the manager's children, deleted with it at the latest.
    explicit QtHttpExchange(QNetworkReply *reply)
        : HttpExchange(reply->manager())
        , m_reply(reply)
    {
        reply->setParent(this);
        connect(reply, &QNetworkReply::metaDataChanged, this, &HttpExchange::metaDataChanged);
        connect(reply, &QNetworkReply::readyRead, this, &HttpExchange::readyRead);
        connect(reply, &QNetworkReply::downloadProgress, this,
                [this](qint64 received, qint64) { Q_EMIT downloadProgress(received); });
        connect(reply, &QNetworkReply::finished, this, &HttpExchange::finished);
    }

    bool isFinished() const override { return m_reply->isFinished(); }
    int status() const override { return m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }
    QByteArray header(const QByteArray &name) const override { return m_reply->rawHeader(name); }
    qint64 contentLength() const override
    {
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        return length.isValid() ? length.toLongLong() : -1;
    }
    Failure failure() const override
    {
        // Qt numbers the errors of the connection and the proxy below 200; those from 200 on
        // stand for an HTTP status or a protocol failure.
        const QNetworkReply::NetworkError error = m_reply->error();
        if (error == QNetworkReply::NoError)
            return Failure::none;
        return error < 200 ? Failure::connection : Failure::answer;
    }
    QString errorString() const override { return m_reply->errorString(); }
    QByteArray read(qint64 maxBytes) override { return m_reply->read(maxBytes); }
    QByteArray readAll() override { return m_reply->readAll(); }
    void abort() override { m_reply->abort(); }

private:
    QNetworkReply *m_reply;
};

bool satisfied(QNetworkInformation::Reachability r)
{
    return r != QNetworkInformation::Reachability::Disconnected;
}

}

QtHttpTransport::QtHttpTransport() = default;
QtHttpTransport::~QtHttpTransport() = default;

HttpExchange *QtHttpTransport::send(const HttpRequest &request)
{
    QNetworkRequest qt(request.url);
    qt.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork);
    // A request carrying a secret (a bearer token, a refresh token) asks for no redirects: Qt would
    // send its headers and body again to wherever the answer points.
    qt.setAttribute(QNetworkRequest::RedirectPolicyAttribute, request.redirects == HttpRequest::Redirects::never
                                                                  ? QNetworkRequest::ManualRedirectPolicy
                                                                  : QNetworkRequest::NoLessSafeRedirectPolicy);
    qt.setMaximumRedirectsAllowed(request.maxRedirects);
    for (const auto &[name, value] : request.headers)
        qt.setRawHeader(name, value);
    QNetworkReply *reply = request.method == "POST" ? m_network.post(qt, request.body) : m_network.get(qt);
    return new QtHttpExchange(reply);
}

QString QtReachability::follow(QObject *context, const std::function<void(bool)> &changed, bool &satisfiedNow)
{
    QNetworkInformation *info = nullptr;
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        info = QNetworkInformation::instance();
    if (!info) {
        satisfiedNow = true;
        return {};
    }
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, context,
                     [changed](QNetworkInformation::Reachability r) { changed(satisfied(r)); });
    satisfiedNow = satisfied(info->reachability());
    return info->backendName();
}
