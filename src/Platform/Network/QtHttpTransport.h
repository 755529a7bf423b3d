#pragma once

#include "Platform/HttpTransport.h"

#include <QNetworkAccessManager>

#include <functional>

// HttpTransport on a QNetworkAccessManager of its own. Every request prefers the network to a
// cache, and a TLS error fails it (none is ignored). Its exchanges are deleted with it.
class QtHttpTransport final : public HttpTransport
{
public:
    QtHttpTransport();
    ~QtHttpTransport() override;

    HttpExchange *send(const HttpRequest &request) override;

private:
    QNetworkAccessManager m_network;
};

namespace QtReachability {
// Where NetworkManager does not answer: QNetworkInformation's choice among Qt's plugins (which
// loads all of them). Gives the backend's name, or empty where none loads; sets `satisfied` to
// the path's state now (true without a backend) and calls `changed` on each change for as long as
// `context` lives.
QString follow(QObject *context, const std::function<void(bool)> &changed, bool &satisfied);
}
