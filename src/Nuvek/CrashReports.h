#pragma once

#include "Platform/CancelToken.h"

#include <QStringList>

#include <QCoro/QCoroTask>

class ReportClient;

// Hands the crash records of earlier runs (CrashCapture::pendingRecords) to the report client.
class CrashReports
{
public:
    explicit CrashReports(ReportClient &client);
    // A send under way stops at its next wait: the records not yet taken stay for the next launch.
    ~CrashReports();
    CrashReports(const CrashReports &) = delete;
    CrashReports &operator=(const CrashReports &) = delete;

    // Sends the records one after another in the order given: when a record's turn comes, its
    // file is read and removed (it is then handed over: a report still in flight when the process
    // ends is lost, and never sent twice), and the next record waits until the client is done
    // with it. A file that cannot be read (or is larger than maxRecordBytes) is neither sent nor
    // removed; one that cannot be removed is not sent. Without a report server the records are
    // removed unsent.
    QCoro::Task<> send(QStringList recordFiles);

    static constexpr qint64 maxRecordBytes = 1024 * 1024;

private:
    ReportClient &m_client;
    CancelToken m_lifetime = CancelToken::make(); // cancelled as this goes
};
