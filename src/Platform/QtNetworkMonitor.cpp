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
    // Choosing a backend loads every network-information plugin Qt has (tens of milliseconds),
    // so it waits for the next turn of the event loop, out of the caller's (the launch's) turn;
    // the first report is delivered on that turn as it always was. It is read there, so a change
    // in between cannot be overwritten by a stale reading.
    QMetaObject::invokeMethod(
        this,
        [this] {
            QNetworkInformation *info = nullptr;
            if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
                info = QNetworkInformation::instance();
            if (info) {
                connect(info, &QNetworkInformation::reachabilityChanged, this,
                        [this](QNetworkInformation::Reachability r) { Q_EMIT pathChanged(satisfied(r)); });
            }
            Q_EMIT pathChanged(info ? satisfied(info->reachability()) : true);
        },
        Qt::QueuedConnection);
}
