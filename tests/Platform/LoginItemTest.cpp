#include "Platform/LoginItem.h"
#include "Support/PipeWatchdog.h"
#include "Support/UnreadableFile.h"

#include <QDir>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class LoginItemTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_config;
private Q_SLOTS:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }

    void enableWritesAnEntryAndDisableRemovesIt()
    {
        AutostartLoginItem item(QStringLiteral("/opt/My Apps/nuvek$1\\x"));
        QVERIFY(!item.isEnabled());
        QCOMPARE(item.enable(), std::nullopt);
        QVERIFY(item.isEnabled());
        QCOMPARE(item.entryPath(), m_config.filePath(QStringLiteral("autostart/app.nuvek.Nuvek.desktop")));
        QFile f(item.entryPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray entry = f.readAll();
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        // Quoting escapes $ and \ with a backslash, then the value's own escaping doubles
        // every backslash: a literal $ is written \\$ and a literal backslash \\\\.
        QVERIFY2(entry.contains("Exec=\"/opt/My Apps/nuvek\\\\$1\\\\\\\\x\"\n"), entry.constData());
        QCOMPARE(item.disable(), std::nullopt);
        QVERIFY(!item.isEnabled());
        QCOMPARE(item.disable(), std::nullopt); // removing twice is fine
    }

    void programPathWithAControlCharacterIsRefused_data()
    {
        QTest::addColumn<QString>("executable");
        // A line break would start a new line of the entry: a key of the path's choosing.
        QTest::newRow("line feed") << QStringLiteral("/opt/nuvek\nX-Injected=true\n/nuvek");
        QTest::newRow("carriage return") << QStringLiteral("/opt/nuvek\rX-Injected=true");
        QTest::newRow("tab") << QStringLiteral("/opt/nu\tvek");
        QTest::newRow("other C0 control") << QStringLiteral("/opt/nu\x01vek");
        QTest::newRow("delete") << QStringLiteral("/opt/nu\x7fvek");
    }
    void programPathWithAControlCharacterIsRefused()
    {
        QFETCH(QString, executable);
        AutostartLoginItem item(executable);
        const std::optional<QString> error = item.enable();
        QVERIFY(error.has_value());
        QVERIFY2(error->contains(QStringLiteral("control character")), qPrintable(*error));
        QVERIFY(!QFile::exists(item.entryPath()));
        QVERIFY(!item.isEnabled());
    }

    void entrySwitchedOffByTheDesktopIsNotEnabled()
    {
        AutostartLoginItem item(QStringLiteral("/usr/bin/nuvek"));
        QCOMPARE(item.enable(), std::nullopt);
        QFile f(item.entryPath());
        QVERIFY(f.open(QIODevice::Append));
        f.write("Hidden=true\n");
        f.close();
        QVERIFY(!item.isEnabled());
        item.disable();
    }

    void unwritableFolderReportsAnError()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
        AutostartLoginItem item(QStringLiteral("/usr/bin/nuvek"));
        QVERIFY(item.enable().has_value());
        QVERIFY(!item.isEnabled());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    }

    // An entry that is there but cannot be read may hold the user's own changes: switching on or
    // off fails and says why, and leaves it as it is (nothing is written through it either).
    void unreadableEntryIsNeverWrittenOver_data() { UnreadableFile::addRows(); }
    void unreadableEntryIsNeverWrittenOver()
    {
        QFETCH(UnreadableFile::Way, way);
        SKIP_UNLESS_UNREADABLE_FILE_CAN_BE_MADE(way);
        AutostartLoginItem item(QStringLiteral("/usr/bin/nuvek"));
        const QString folder = m_config.filePath(QStringLiteral("autostart"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(UnreadableFile::make(item.entryPath(), way));
        const QStringList before = UnreadableFile::snapshot(folder);
        const PipeWatchdog pipeWatch(item.entryPath());
        {
            UnreadableFile::PermissionsHold hold;
            QVERIFY(hold.ok());
            const bool enabled = item.isEnabled();
            QVERIFY2(!pipeWatch.released(), pipeWatch.message());
            QVERIFY(!enabled);
            const std::optional<QString> error = item.enable();
            QVERIFY(error.has_value());
            QVERIFY2(error->contains(item.entryPath()) && error->contains(UnreadableFile::reason(way)), qPrintable(*error));
            QVERIFY(!item.isEnabled());
            const std::optional<QString> removal = item.disable();
            QVERIFY(removal.has_value());
            QVERIFY2(removal->contains(item.entryPath()) && removal->contains(UnreadableFile::reason(way)), qPrintable(*removal));
        }
        QCOMPARE(UnreadableFile::snapshot(folder), before);
        QVERIFY(UnreadableFile::remove(item.entryPath()));
    }
};

QTEST_GUILESS_MAIN(LoginItemTest)
#include "LoginItemTest.moc"
