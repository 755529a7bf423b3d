// Saved data must survive the process being killed at any moment: a child process writes
// sessions as fast as it can and reports each one once its save has returned; the test kills
// it with SIGKILL mid-stream, reopens the store and looks for every reported session.
#include "StoreTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSet>

#include <cstdio>

namespace {
const char *kWriterFlag = "--write-sessions";

[[noreturn]] void writeSessionsForever(const QByteArray &dataHome)
{
    qputenv("XDG_DATA_HOME", dataHome);
    ManualClock clock;
    auto opened = LocalStore::open(false, LocalStoreEnvironment{clock});
    if (!opened) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(opened.error().message));
        std::_Exit(2);
    }
    LocalStore &store = *opened.value();
    for (int i = 0;; ++i) {
        store.sessions().start(SessionDraft{QStringLiteral("session %1").arg(i), QStringLiteral("input"),
                                            std::nullopt, 1500.0});
        const QDateTime start = clock.now();
        clock.set(clock.now().addSecs(600));
        store.activity().record(ActivityInterval{std::nullopt, QStringLiteral("app"), QStringLiteral("App"), false,
                                                 start, clock.now()});
        const SessionState state = store.sessions().state();
        const QUuid id = runningRecord(state)->id;
        store.sessions().stop();
        std::printf("%s\n", qPrintable(id.toString(QUuid::WithoutBraces)));
        std::fflush(stdout);
    }
}
}

class DurabilityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void savedSessionsSurviveSigkill()
    {
        TempDataHome home;
        QProcess writer;
        writer.setProgram(QCoreApplication::applicationFilePath());
        writer.setArguments({QString::fromLatin1(kWriterFlag), home.path()});
        writer.start();
        QVERIFY(writer.waitForStarted());

        QSet<QString> reported;
        QByteArray buffer;
        while (reported.size() < 300) {
            QVERIFY2(writer.waitForReadyRead(10000), writer.readAllStandardError().constData());
            buffer += writer.readAllStandardOutput();
            qsizetype newline;
            while ((newline = buffer.indexOf('\n')) >= 0) {
                reported.insert(QString::fromLatin1(buffer.left(newline)));
                buffer.remove(0, newline + 1);
            }
        }
        writer.kill(); // SIGKILL, while the writer is still busy saving
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        const QByteArray errors = writer.readAllStandardError();
        QVERIFY2(!errors.contains("save failed"), errors.constData());

        ManualClock clock;
        auto reopened = LocalStore::open(false, LocalStoreEnvironment{clock});
        QVERIFY2(reopened, reopened ? "" : qPrintable(reopened.error().message));
        auto integrity = reopened.value()->container().database().cached("PRAGMA integrity_check");
        StatementUse check(integrity.value());
        QCOMPARE(check->step(), SQLITE_ROW);
        QCOMPARE(std::get<QString>(check->column(0)), QStringLiteral("ok"));

        auto rows = reopened.value()->container().mainContext().fetch<SessionEntity>();
        QVERIFY(rows);
        QSet<QString> stored;
        for (const auto &row : rows.value()) {
            const SessionRecord r = row->record();
            if (r.end)
                stored.insert(r.id.toString(QUuid::WithoutBraces));
        }
        for (const QString &id : std::as_const(reported))
            QVERIFY2(stored.contains(id), qPrintable(id));
        QVERIFY(rowCount(reopened.value()->container().database(), "ActivityEntity") >= reported.size());
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], kWriterFlag) == 0) {
        QCoreApplication app(argc, argv);
        writeSessionsForever(argv[2]);
    }
    QCoreApplication app(argc, argv);
    DurabilityTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "DurabilityTest.moc"
