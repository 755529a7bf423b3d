#include "StoreTestSupport.h"

#include <QDir>
#include <QFile>

#include <limits>

namespace {
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QDateTime utc(int day, int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(h, m, s, ms), Qt::UTC);
}

const QByteArray kSessionsHeader = "\"name\",\"start\",\"end\",\"paused_seconds\",\"planned_seconds\",\"input\",\"output\"\n";
const QByteArray kTodosHeader = "\"title\",\"done\",\"created\"\n";
const QByteArray kScreenTimeHeader = "\"app_or_site\",\"website\",\"start\",\"end\"\n";
}

class CsvExportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesExactBytes()
    {
        StoreFixture f;
        QVERIFY(f.open());
        StoreContext &context = f.store->container().mainContext();
        // Inserted out of order: the export sorts by start and by creation.
        context.insert(std::make_shared<SessionEntity>(
            SessionRecord{QUuid::createUuid(), QStringLiteral("Later"), std::nullopt, QStringLiteral("notes, \"final\""),
                          QUuid::createUuid(), std::nullopt, utc(5, 8, 0, 0), utc(5, 9, 0, 0, 999), 0.4,
                          std::nullopt}));
        context.insert(std::make_shared<SessionEntity>(
            SessionRecord{QUuid::createUuid(), QStringLiteral("Say \"hi\", then\nleave"), QStringLiteral("Ünïcødé ✓"),
                          std::nullopt, std::nullopt, 1500.9, utc(4, 9, 5, 7, 900), std::nullopt, 59.99,
                          utc(4, 9, 30, 0)}));
        context.insert(std::make_shared<TodoEntity>(QUuid::createUuid(), QStringLiteral("Buy \"oat\" milk"), true,
                                                    utc(4, 12, 0, 0)));
        context.insert(std::make_shared<TodoEntity>(QUuid::createUuid(), QStringLiteral("a,b\nc"), false,
                                                    utc(3, 23, 59, 59, 500)));
        context.insert(std::make_shared<ActivityEntity>(ActivityInterval{
            QUuid::createUuid(), QStringLiteral("com.example.Editor"), QStringLiteral("Éditeur"), false,
            utc(4, 23, 30, 0), utc(5, 0, 30, 0)}));
        context.insert(std::make_shared<ActivityEntity>(ActivityInterval{
            std::nullopt, QStringLiteral("example.org"), QStringLiteral("example.org"), true, utc(4, 8, 0, 0),
            utc(4, 8, 0, 1)}));
        // Exported as they stand in the context, saved or not.

        QTemporaryDir dir;
        QVERIFY(!f.store->exportCSV(dir.path()));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("sessions.csv"))),
                 kSessionsHeader
                     + "\"Say \"\"hi\"\", then\nleave\",\"2025-03-04T09:05:07Z\",\"\",\"59\",\"1500\",\"Ünïcødé ✓\",\"\"\n"
                       "\"Later\",\"2025-03-05T08:00:00Z\",\"2025-03-05T09:00:00Z\",\"0\",\"\",\"\",\"notes, \"\"final\"\"\"\n");
        QCOMPARE(readFile(dir.filePath(QStringLiteral("todos.csv"))),
                 kTodosHeader
                     + "\"a,b\nc\",\"no\",\"2025-03-03T23:59:59Z\"\n"
                       "\"Buy \"\"oat\"\" milk\",\"yes\",\"2025-03-04T12:00:00Z\"\n");
        QCOMPARE(readFile(dir.filePath(QStringLiteral("screen-time.csv"))),
                 kScreenTimeHeader
                     + "\"example.org\",\"yes\",\"2025-03-04T08:00:00Z\",\"2025-03-04T08:00:01Z\"\n"
                       "\"Éditeur\",\"no\",\"2025-03-04T23:30:00Z\",\"2025-03-05T00:30:00Z\"\n");

        // Clearing the screen time leaves only its header; the export replaces the files whole.
        QVERIFY(!f.store->clearActivity());
        QVERIFY(!f.store->exportCSV(dir.path()));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("screen-time.csv"))), kScreenTimeHeader);
    }

    void emptyStoreGivesHeadersOnlyAndReplacesOldFiles()
    {
        StoreFixture f;
        QVERIFY(f.open());
        QTemporaryDir dir;
        for (const char *name : {"sessions.csv", "todos.csv", "screen-time.csv"}) {
            QFile old(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(10000, 'x'));
        }
        QVERIFY(!f.store->exportCSV(dir.path()));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("sessions.csv"))), kSessionsHeader);
        QCOMPARE(readFile(dir.filePath(QStringLiteral("todos.csv"))), kTodosHeader);
        QCOMPARE(readFile(dir.filePath(QStringLiteral("screen-time.csv"))), kScreenTimeHeader);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3); // no temporary left over
    }

    void wholeSecondsAreCutTowardZero_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("fraction dropped") << 1500.9 << QStringLiteral("1500");
        QTest::newRow("just below a minute") << 59.99 << QStringLiteral("59");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0");
        QTest::newRow("small negative has no sign") << -0.5 << QStringLiteral("0");
        QTest::newRow("negative") << -30.7 << QStringLiteral("-30");
        QTest::newRow("large") << 1e12 + 0.5 << QStringLiteral("1000000000000");
    }
    void wholeSecondsAreCutTowardZero()
    {
        QFETCH(double, seconds);
        QFETCH(QString, expected);
        StoreFixture f;
        QVERIFY(f.open());
        f.store->container().mainContext().insert(std::make_shared<SessionEntity>(SessionRecord{
            QUuid::createUuid(), QStringLiteral("s"), std::nullopt, std::nullopt, std::nullopt, seconds,
            utc(4, 9, 0, 0), std::nullopt, seconds, std::nullopt}));
        QTemporaryDir dir;
        QVERIFY(!f.store->exportCSV(dir.path()));
        const QByteArray field = '"' + expected.toUtf8() + '"';
        QCOMPARE(readFile(dir.filePath(QStringLiteral("sessions.csv"))),
                 kSessionsHeader + "\"s\",\"2025-03-04T09:00:00Z\",\"\"," + field + ',' + field + ",\"\",\"\"\n");
    }

    // A damaged or hostile store file can hold any 64-bit millisecond count; one that is not a
    // date of the years 1 to 9999 is written as an empty field, like any other unreadable value.
    void storedTimestampsOutsideTheDatesAreLeftEmpty_data()
    {
        QTest::addColumn<qint64>("msecs");
        QTest::addColumn<QByteArray>("expected");
        constexpr qint64 lowest = std::numeric_limits<qint64>::min(), highest = std::numeric_limits<qint64>::max();
        QTest::newRow("lowest") << lowest << QByteArray();
        QTest::newRow("lowest + 1") << lowest + 1 << QByteArray();
        QTest::newRow("lowest + 500") << lowest + 500 << QByteArray();
        QTest::newRow("highest") << highest << QByteArray();
        QTest::newRow("a millisecond before year 1") << qint64(-62'135'596'800'001) << QByteArray();
        QTest::newRow("first instant of year 1") << qint64(-62'135'596'800'000) << QByteArray("0001-01-01T00:00:00Z");
        QTest::newRow("half a second before 1970") << qint64(-500) << QByteArray("1969-12-31T23:59:59Z");
        QTest::newRow("last millisecond of year 9999") << qint64(253'402'300'799'999) << QByteArray("9999-12-31T23:59:59Z");
        QTest::newRow("year 10000") << qint64(253'402'300'800'000) << QByteArray();
    }
    void storedTimestampsOutsideTheDatesAreLeftEmpty()
    {
        QFETCH(qint64, msecs);
        QFETCH(QByteArray, expected);
        TempDataHome home;
        StoreFixture f;
        QVERIFY(f.open(false));
        f.store.reset();
        QVERIFY(writeStoreFile(home.storeFile(),
                               "INSERT INTO TodoEntity (id, title, isDone, createdAt) "
                               "VALUES ('0f8fad5b-d9cb-469f-a165-70867728950e', 't', 0, ?)",
                               msecs));
        QVERIFY(f.open(false));
        QTemporaryDir dir;
        QVERIFY(!f.store->exportCSV(dir.path()));
        QCOMPARE(readFile(dir.filePath(QStringLiteral("todos.csv"))), kTodosHeader + "\"t\",\"no\",\"" + expected + "\"\n");
    }

    void missingFolderFailsWithTheFirstError()
    {
        StoreFixture f;
        QVERIFY(f.open());
        QTemporaryDir dir;
        const QString missing = dir.filePath(QStringLiteral("gone"));
        const StoreStatus error = f.store->exportCSV(missing);
        QVERIFY(error);
        QCOMPARE(error->code, StoreError::Code::fileWrite);
        QVERIFY2(error->message.contains(QStringLiteral("sessions.csv")), qPrintable(error->message));
        QVERIFY(!QFile::exists(missing));
    }
};

QTEST_GUILESS_MAIN(CsvExportTest)
#include "CsvExportTest.moc"
