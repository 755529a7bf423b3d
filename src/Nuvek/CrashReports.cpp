#include "Nuvek/CrashReports.h"

#include "Nuvek/ReportClient.h"
#include "Nuvek/ReportsLog.h"

#include <QFile>

namespace {

// The record's contents, with the file removed; none when it cannot be taken over.
std::optional<QByteArray> takeRecord(const QString &path)
{
    QFile file(path);
    std::optional<QByteArray> contents;
    if (file.open(QIODevice::ReadOnly) && file.size() <= CrashReports::maxRecordBytes)
        contents = file.read(CrashReports::maxRecordBytes);
    else
        qCWarning(lcReports, "Crash record %s dropped: unreadable or too large", qUtf8Printable(path));
    file.close();
    // A record that stayed would be sent again at the next launch.
    if (!file.remove()) {
        qCWarning(lcReports, "Crash record %s not sent: it cannot be removed", qUtf8Printable(path));
        return std::nullopt;
    }
    return contents;
}

} // namespace

CrashReports::CrashReports(ReportClient &client)
    : m_client(client)
{
}

CrashReports::~CrashReports()
{
    m_lifetime.cancel();
}

QCoro::Task<> CrashReports::send(QStringList recordFiles)
{
    const CancelToken lifetime = m_lifetime;
    for (const QString &path : recordFiles) {
        if (lifetime.isCancelled())
            co_return;
        const std::optional<QByteArray> record = takeRecord(path);
        if (record)
            co_await m_client.sendCrashReport(*record);
    }
}
