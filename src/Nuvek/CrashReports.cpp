#include "Nuvek/CrashReports.h"

#include "Nuvek/ReportClient.h"
#include "Nuvek/ReportsLog.h"
#include "Platform/FileRead.h"

#include <QFile>

namespace {

// The record's contents, with the file removed; none when it cannot be taken over. A record that
// cannot be read stays where it is (it may be read at a later launch); only what was read is
// removed.
std::optional<QByteArray> takeRecord(const QString &path)
{
    const FileRead record = readWholeFile(path, CrashReports::maxRecordBytes);
    if (record.isUnread())
        qCWarning(lcReports, "Crash record %s not sent and left as it is: %s", qUtf8Printable(path), qUtf8Printable(record.error));
    if (record.outcome != FileRead::Outcome::read)
        return std::nullopt;
    // A record that stayed would be sent again at the next launch.
    QFile file(path);
    if (!file.remove()) {
        qCWarning(lcReports, "Crash record %s not sent: it cannot be removed", qUtf8Printable(path));
        return std::nullopt;
    }
    return record.bytes;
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
