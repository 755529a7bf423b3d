// The entry points of the module nuvek-network.so (see Platform/ModuleHttpTransport.h): the only
// names it exports.
#include "Platform/ModuleHttpTransport.h"
#include "Platform/Network/QtHttpTransport.h"

extern "C" {

Q_DECL_EXPORT int nuvek_network_interface()
{
    return NetworkModule::interfaceVersion;
}

Q_DECL_EXPORT HttpTransport *nuvek_network_transport()
{
    return new QtHttpTransport;
}

Q_DECL_EXPORT void nuvek_network_follow_reachability(QObject *context, const std::function<void(bool)> &changed,
                                                     bool &satisfied, QString &backend)
{
    backend = QtReachability::follow(context, changed, satisfied);
}
}

// The loader's types name these functions' signatures.
static_assert(std::is_same_v<decltype(&nuvek_network_interface), NetworkModule::InterfaceVersion>);
static_assert(std::is_same_v<decltype(&nuvek_network_transport), NetworkModule::CreateTransport>);
static_assert(std::is_same_v<decltype(&nuvek_network_follow_reachability), NetworkModule::FollowReachability>);
