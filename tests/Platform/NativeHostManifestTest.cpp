#include "Platform/NativeHostManifest.h"
#include "Support/PipeWatchdog.h"
#include "Support/UnreadableFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The host's manifest in a browser's folder: written where it is missing or says something else,
// left alone where it already holds our text, and never written over where it cannot be read.
class NativeHostManifestTest : public QObject
{
    Q_OBJECT
    QTemporaryDir m_browser;
    const QString m_host = QStringLiteral("/usr/lib/nuvek/nuvek-browser-host");

    QString folder() const { return m_browser.filePath(QStringLiteral("NativeMessagingHosts")); }
    QString manifest() const { return folder() + QLatin1Char('/') + NativeHostManifest::hostName() + QStringLiteral(".json"); }

    QByteArray contents() const
    {
        QFile file(manifest());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private Q_SLOTS:
    void init() { QVERIFY(QDir(folder()).removeRecursively()); }

    void writtenOnlyWhereItDiffers()
    {
        QVERIFY(NativeHostManifest::installInto(m_browser.path(), m_host));
        QCOMPARE(contents(), NativeHostManifest::contents(m_host));
        const QString ours = UnreadableFile::fingerprint(manifest());
        QVERIFY(NativeHostManifest::installInto(m_browser.path(), m_host));
        QCOMPARE(UnreadableFile::fingerprint(manifest()), ours);
        QVERIFY(NativeHostManifest::installInto(m_browser.path(), QStringLiteral("/opt/nuvek/nuvek-browser-host")));
        QCOMPARE(contents(), NativeHostManifest::contents(QStringLiteral("/opt/nuvek/nuvek-browser-host")));
    }

    void unreadableManifestIsNeverWrittenOver_data() { UnreadableFile::addRows(); }
    void unreadableManifestIsNeverWrittenOver()
    {
        QFETCH(UnreadableFile::Way, way);
        SKIP_UNLESS_UNREADABLE_FILE_CAN_BE_MADE(way);
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(UnreadableFile::make(manifest(), way));
        const QStringList before = UnreadableFile::snapshot(folder());
        const PipeWatchdog pipeWatch(manifest());
        UnreadableFile::PermissionsHold hold;
        QVERIFY(hold.ok());
        const bool installed = NativeHostManifest::installInto(m_browser.path(), m_host);
        QVERIFY2(!pipeWatch.released(), pipeWatch.message());
        QVERIFY(!installed);
        QCOMPARE(UnreadableFile::snapshot(folder()), before);
    }
};

QTEST_GUILESS_MAIN(NativeHostManifestTest)
#include "NativeHostManifestTest.moc"
