#pragma once

#include "Platform/HttpTransport.h"

#include <functional>
#include <memory>
#include <optional>

// The application's HttpTransport: Qt Network's, in the module nuvek-network.so, loaded on the
// first request so that a program that sends none never maps Qt Network (and Kerberos, libproxy
// and the resolver with it).
//
// The module is looked for beside the program (a build tree), then in the installed library
// folder (<prefix>/<libdir>/nuvek); `module` names its file instead. A module that cannot be
// loaded, or is not of this build, is logged once ("app.nuvek.network"), and every request then
// finishes (later, never inside send()) with a connection failure that says so.
class ModuleHttpTransport final : public HttpTransport
{
public:
    explicit ModuleHttpTransport(QString module = {});
    ~ModuleHttpTransport() override;

    HttpExchange *send(const HttpRequest &request) override;

private:
    QString m_module;
    std::unique_ptr<HttpTransport> m_transport; // from the first request on, when it loads
};

// Where NetworkManager does not answer: the module's QNetworkInformation (see QtNetworkMonitor).
// None when the module cannot be loaded; else the backend's name (empty where none loads), with
// `satisfied` set to the path's state now and `changed` called on each change while `context`
// lives.
std::optional<QString> followQtReachability(QObject *context, const std::function<void(bool)> &changed,
                                            bool &satisfied, const QString &module = {});

// What the module exports, for the module itself. Raised whenever a type that crosses between
// the program and the module changes: a module of another build is refused.
namespace NetworkModule {
inline constexpr int interfaceVersion = 1;
using InterfaceVersion = int (*)();
using CreateTransport = HttpTransport *(*)();
using FollowReachability = void (*)(QObject *context, const std::function<void(bool)> &changed, bool &satisfied,
                                    QString &backend);
}
