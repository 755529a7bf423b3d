#include "FakeReportServer.h"

#include "Nuvek/CrashCapture.h"
#include "Nuvek/CrashReports.h"
#include "Nuvek/ReportClient.h"
#include "Platform/SecretServiceStore.h"
#include "Support/AwaitTask.h"
#include "Support/FakeSecretStore.h"
#include "Support/ManualClock.h"
#include "Support/PipeWatchdog.h"
#include "Support/UnreadableFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include "Platform/Network/QtHttpTransport.h"
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

// Under AddressSanitizer and UBSan the sanitizers take a faulting access and a division by zero
// themselves, before any handler of ours.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitizersTakeFaults = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitizersTakeFaults = true;
#else
constexpr bool sanitizersTakeFaults = false;
#endif
#else
constexpr bool sanitizersTakeFaults = false;
#endif
#include <QTest>

#include <csignal>

// The crash capture in a real process that dies (CrashingChild), and its record's way to the
// report server at the next start, with the account token in the test session's keyring.
namespace {

struct Crash
{
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0;
    qint64 pid = 0;
    QByteArray output;
    qint64 startedAt = 0;
    qint64 endedAt = 0;
};

Crash runChild(const QString &dataFolder, const QString &how, const QString &workingFolder)
{
    Crash crash;
    QProcess child;
    child.setWorkingDirectory(workingFolder);
    crash.startedAt = QDateTime::currentSecsSinceEpoch();
    child.start(QStringLiteral(CRASHING_CHILD), {dataFolder, how});
    if (!child.waitForStarted())
        return crash;
    crash.pid = child.processId();
    child.waitForFinished(30000);
    crash.endedAt = QDateTime::currentSecsSinceEpoch();
    crash.status = child.exitStatus();
    crash.code = child.exitCode();
    crash.output = child.readAllStandardOutput();
    return crash;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class CrashCaptureTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordOfEachCrash_data();
    void recordOfEachCrash();
    void pendingRecordsOldestFirst();
    void roundTripToTheServer();
    void unreadableRecordIsLeftAsItIs_data();
    void unreadableRecordIsLeftAsItIs();
};

void CrashCaptureTest::recordOfEachCrash_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("signal");
    QTest::newRow("raised SIGSEGV") << "raise" << SIGSEGV;
    QTest::newRow("null pointer write") << "null" << SIGSEGV;
    QTest::newRow("stack overflow") << "overflow" << SIGSEGV;
    QTest::newRow("abort") << "abort" << SIGABRT;
    QTest::newRow("division by zero") << "fpe" << SIGFPE;
}

void CrashCaptureTest::recordOfEachCrash()
{
    QFETCH(QString, how);
    QFETCH(int, signal);
    if (sanitizersTakeFaults && (how == u"null" || how == u"fpe"))
        QSKIP("the sanitizers handle this fault themselves");
    QTemporaryDir data;
    QTemporaryDir working;
    const Crash crash = runChild(data.path(), how, working.path());

    // The process still dies of its signal, with core dumps turned off and none left behind.
    QCOMPARE(crash.status, QProcess::CrashExit);
    QCOMPARE(crash.code, signal);
    QCOMPARE(QDir(working.path()).entryList(QDir::Files), QStringList());
    QCOMPARE(crash.output, QByteArray("core limit 0\n"));

    const QStringList records = CrashCapture::pendingRecords(data.path());
    QCOMPARE(records.size(), 1);
    const QRegularExpressionMatch name =
        QRegularExpression(QStringLiteral("/crash-(\\d+)-(\\d+)\\.json$")).match(records.first());
    QVERIFY2(name.hasMatch(), qPrintable(records.first()));
    QCOMPARE(name.captured(2).toLongLong(), crash.pid);

    QJsonParseError error{};
    const QByteArray contents = readFile(records.first());
    const QJsonObject record = QJsonDocument::fromJson(contents, &error).object();
    QVERIFY2(error.error == QJsonParseError::NoError, contents.constData());
    QCOMPARE(record.keys(), QStringList({"backtrace", "signal", "time", "version"}));
    QCOMPARE(record.value("signal").toInt(), signal);
    QCOMPARE(record.value("version").toString(), QStringLiteral("0.1.0"));
    const qint64 time = record.value("time").toInteger();
    QVERIFY(time >= crash.startedAt && time <= crash.endedAt);
    QCOMPARE(name.captured(1).toLongLong(), time);
    const QJsonArray backtrace = record.value("backtrace").toArray();
    QVERIFY(!backtrace.isEmpty());
    QVERIFY(backtrace.size() <= CrashCapture::maxFrames);
    static const QRegularExpression address(QStringLiteral("^0x[0-9a-f]+$"));
    for (const QJsonValue &frame : backtrace)
        QVERIFY2(address.match(frame.toString()).hasMatch(), qPrintable(frame.toString()));
    // The record file is the user's alone.
    QCOMPARE(QFile::permissions(records.first()),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

void CrashCaptureTest::pendingRecordsOldestFirst()
{
    QTemporaryDir data;
    for (const char *name : {"crash-100-2.json", "crash-99-5.json", "crash-100-10.json", "crash-abc-1.json",
                             "crash-1-1.json.part", "other.json", "crash-7-1.txt", "crash-1-2-3.json", "crash--1.json",
                             "crash-1-.json", "crash-.json", "CRASH-5-5.json", "crash-1-12345678901.json",
                             "crash-12345678901234567890-1.json"}) {
        QFile file(data.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir(data.path()).mkdir("crash-3-3.json"));
    QVERIFY(QFile::link(data.filePath("other.json"), data.filePath("crash-4-4.json")));

    const QStringList expected{data.filePath("crash-99-5.json"), data.filePath("crash-100-2.json"),
                               data.filePath("crash-100-10.json")};
    QCOMPARE(CrashCapture::pendingRecords(data.path()), expected);
    QCOMPARE(CrashCapture::pendingRecords(data.filePath("missing")), QStringList());
    QCOMPARE(CrashCapture::pendingRecords(QString()), QStringList());
}

void CrashCaptureTest::roundTripToTheServer()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("no session bus with a keyring; run through scripts/test.sh");
    QTemporaryDir data;
    QTemporaryDir working;
    const Crash crash = runChild(data.path(), QStringLiteral("raise"), working.path());
    QCOMPARE(crash.status, QProcess::CrashExit);
    const QStringList records = CrashCapture::pendingRecords(data.path());
    QCOMPARE(records.size(), 1);
    const QByteArray record = readFile(records.first());

    // The next start: the token is in the keyring, the record goes to the server and is removed.
    SecretServiceStore keyring;
    const QString service = QString::fromLatin1(ReportClient::tokenService);
    const QString account = QString::fromLatin1(ReportClient::tokenAccount);
    QCOMPARE(awaitTask(keyring.write(service, account, "round-trip-token")), SecretStore::Status::ok);
    const auto cleanup = qScopeGuard([&] { awaitTask(keyring.remove(service, account)); });

    ManualClock clock;
    QtHttpTransport network;
    FakeReportServer server;
    ReportClient client(server.url(QStringLiteral("/reports/")).toString(), network, clock, keyring);
    CrashReports reports(client);
    QVERIFY(awaitTask(reports.send(CrashCapture::pendingRecords(data.path()))));

    QCOMPARE(server.log.size(), 1);
    QCOMPARE(server.log.first().target, QByteArray("/reports/api/crash"));
    const QJsonObject body = QJsonDocument::fromJson(server.log.first().body).object();
    QCOMPARE(body.value("token").toString(), QStringLiteral("round-trip-token"));
    QCOMPARE(body.value("report").toObject(), QJsonDocument::fromJson(record).object());
    QCOMPARE(body.value("report").toObject().value("signal").toInt(), SIGSEGV);
    QVERIFY(CrashCapture::pendingRecords(data.path()).isEmpty());
}

void CrashCaptureTest::unreadableRecordIsLeftAsItIs_data()
{
    UnreadableFile::addRows();
}

// A record that cannot be read is neither sent nor removed (a later launch may read it); the
// readable one beside it is taken as usual.
void CrashCaptureTest::unreadableRecordIsLeftAsItIs()
{
    QFETCH(UnreadableFile::Way, way);
    SKIP_UNLESS_UNREADABLE_FILE_CAN_BE_MADE(way);
    QTemporaryDir data;
    const QString readable = data.filePath("crash-1-1.json"), unreadable = data.filePath("crash-2-2.json");
    QFile file(readable);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("{}") == 2);
    file.close();
    QVERIFY(UnreadableFile::make(unreadable, way));
    const QString before = UnreadableFile::fingerprint(unreadable);
    const PipeWatchdog pipeWatch(unreadable);

    UnreadableFile::PermissionsHold hold;
    QVERIFY(hold.ok());
    ManualClock clock;
    QtHttpTransport network;
    FakeSecretStore secrets;
    ReportClient client(QString(), network, clock, secrets); // no server: records go unsent
    CrashReports reports(client);
    const bool sent = awaitTask(reports.send({readable, unreadable}));
    QVERIFY2(!pipeWatch.released(), pipeWatch.message());
    QVERIFY(sent);
    QVERIFY(!QFile::exists(readable));
    QCOMPARE(UnreadableFile::fingerprint(unreadable), before);
}

QTEST_GUILESS_MAIN(CrashCaptureTest)
#include "CrashCaptureTest.moc"
