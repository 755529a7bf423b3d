#include "Platform/QtNetworkMonitor.h"

#include <QMetaObject>
#include <QNetworkInformation>

namespace {
bool satisfied(QNetworkInformation::Reachability r)
{
    return r != QNetworkInformation::Reachability::Disconnected;
}
}

void QtNetworkMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    QNetworkInformation *info = nullptr;
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        info = QNetworkInformation::instance();
    if (info) {
        connect(info, &QNetworkInformation::reachabilityChanged, this,
                [this](QNetworkInformation::Reachability r) { Q_EMIT pathChanged(satisfied(r)); });
    }
    // The first report is read when it is delivered, so a change in between cannot be
    // overwritten by a stale reading.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QNetworkInformation *current = QNetworkInformation::instance();
            Q_EMIT pathChanged(current ? satisfied(current->reachability()) : true);
        },
        Qt::QueuedConnection);
}
