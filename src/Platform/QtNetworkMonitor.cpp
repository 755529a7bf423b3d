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
    const bool now = info ? satisfied(info->reachability()) : true;
    QMetaObject::invokeMethod(this, [this, now] { Q_EMIT pathChanged(now); }, Qt::QueuedConnection);
}
