#include "Platform/ModuleHttpTransport.h"

#include "Platform/LibraryFunctions.h"

#include <QLoggingCategory>
#include <QMetaObject>

namespace {
Q_LOGGING_CATEGORY(lcNetworkModule, "app.nuvek.network")

struct NetworkFunctions
{
    NetworkModule::InterfaceVersion interfaceVersion = nullptr;
    NetworkModule::CreateTransport createTransport = nullptr;
    NetworkModule::FollowReachability followReachability = nullptr;
    QString error; // empty when every function is there
};

// Never unloaded: the transport's and Qt Network's code live there as long as the process. Main
// thread only, as the transport is.
const NetworkFunctions &networkModule(const QString &file)
{
    return LibraryFunctions::loadModule<NetworkFunctions>(
        QStringLiteral("nuvek-network.so"), file, NetworkModule::interfaceVersion,
        [](LibraryFunctions &library, NetworkFunctions &f) {
            library.resolve("nuvek_network_interface", f.interfaceVersion);
            library.resolve("nuvek_network_transport", f.createTransport);
            library.resolve("nuvek_network_follow_reachability", f.followReachability);
        },
        [](const QString &error) {
            qCWarning(lcNetworkModule).noquote() << "the network module cannot be loaded:" << error;
        });
}

// A request that could not be made: it finishes on the next turn of the event loop, as a
// request that fails to connect does.
class UnavailableExchange final : public HttpExchange
{
public:
    UnavailableExchange()
    {
        QMetaObject::invokeMethod(this, &UnavailableExchange::finish, Qt::QueuedConnection);
    }

    bool isFinished() const override { return m_finished; }
    int status() const override { return 0; }
    QByteArray header(const QByteArray &) const override { return {}; }
    qint64 contentLength() const override { return -1; }
    Failure failure() const override { return Failure::connection; }
    QString errorString() const override
    {
        return QStringLiteral("The network cannot be used: its module could not be loaded.");
    }
    QByteArray read(qint64) override { return {}; }
    QByteArray readAll() override { return {}; }
    void abort() override { finish(); }

private:
    void finish()
    {
        if (m_finished)
            return;
        m_finished = true;
        Q_EMIT finished();
    }

    bool m_finished = false;
};
}

ModuleHttpTransport::ModuleHttpTransport(QString module)
    : m_module(std::move(module))
{
}

ModuleHttpTransport::~ModuleHttpTransport() = default;

HttpExchange *ModuleHttpTransport::send(const HttpRequest &request)
{
    if (!m_transport) {
        if (const auto create = networkModule(m_module).createTransport)
            m_transport.reset(create());
    }
    if (!m_transport)
        return new UnavailableExchange;
    return m_transport->send(request);
}

std::optional<QString> followQtReachability(QObject *context, const std::function<void(bool)> &changed,
                                            bool &satisfied, const QString &module)
{
    const auto follow = networkModule(module).followReachability;
    if (!follow)
        return std::nullopt;
    QString backend;
    follow(context, changed, satisfied, backend);
    return backend;
}
