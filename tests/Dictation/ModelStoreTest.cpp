// The model store against a loopback download server, with zip archives built here.
#include "Dictation/DownloadingModelStore.h"
#include "Dictation/ModelArchive.h"
#include "ModelServer.h"

#include "Support/AwaitTask.h"
#include "Support/ManualClock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include "Platform/Network/QtHttpTransport.h"
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <archive.h>
#include <archive_entry.h>

namespace {

struct Entry
{
    enum Kind { file, folder, symlink };
    QString path;
    QByteArray content = {}; // the target for links
    Kind kind = file;
};

QByteArray makeZip(const QList<Entry> &entries)
{
    QByteArray buffer(4 * 1024 * 1024, '\0');
    size_t used = 0;
    archive *zip = archive_write_new();
    archive_write_set_format_zip(zip);
    archive_write_open_memory(zip, buffer.data(), size_t(buffer.size()), &used);
    for (const Entry &e : entries) {
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.path.toUtf8().constData());
        switch (e.kind) {
        case Entry::file:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, e.content.size());
            break;
        case Entry::folder:
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            break;
        case Entry::symlink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_perm(entry, 0777);
            archive_entry_set_symlink(entry, e.content.constData());
            break;
        }
        archive_write_header(zip, entry);
        if (e.kind == Entry::file && !e.content.isEmpty())
            archive_write_data(zip, e.content.constData(), size_t(e.content.size()));
        archive_entry_free(entry);
    }
    archive_write_close(zip);
    archive_write_free(zip);
    buffer.truncate(qsizetype(used));
    return buffer;
}

// Noise, so that the archive is as large as its content and its parts can break mid-body.
QByteArray noise(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(17);
    for (char &c : data)
        c = char(generator.generate());
    return data;
}

QList<Entry> goodModel()
{
    return {
        {"parakeet-ultra-v1/", {}, Entry::folder},
        {"parakeet-ultra-v1/parakeet-ultra/en-us.lm.bin", noise(300000)},
        {"parakeet-ultra-v1/parakeet-ultra/en-us/mdef", "phones"},
        {"parakeet-ultra-v1/parakeet-ctc-110m-coreml/README", "vocabulary"},
    };
}

QString sha256(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString path(int part)
{
    return QStringLiteral("/models/parakeet-ultra-v1.zip.part%1").arg(part);
}

QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

}

class ModelStoreTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void installsThreePartsAndClearsStaleStaging();
    void resumesAfterDroppedConnection_data();
    void resumesAfterDroppedConnection();
    void badStatusRetriesFiveTimes();
    void partsStopAtTheirSize_data();
    void partsStopAtTheirSize();
    void refusedArchivesKeepTheOlderModel_data();
    void refusedArchivesKeepTheOlderModel();
    void archiveWithoutModelFolderFails();
    void cancelEndsTheDownload_data();
    void cancelEndsTheDownload();
    void buildWithoutServerOrDigestFails();
    void unpackRefusesEscapes_data();
    void unpackRefusesEscapes();
    void removeAndMarker();

private:
    void publish(const QByteArray &archive);
    std::unique_ptr<DownloadingModelStore> store(QString digest = {});
    // Runs the install, moving the clock on by each 2 s pause as the store starts it.
    std::optional<Result<void, QString>> install(DownloadingModelStore &store, QList<double> *progress = nullptr);
    QStringList stagingFolders() const;
    void installOldModel();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_models;
    std::unique_ptr<ModelServer> m_server;
    std::unique_ptr<ManualClock> m_clock;
    QtHttpTransport m_network;
    QString m_digest;
    QList<qint64> m_partSizes;
};

void ModelStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_models = m_dir->filePath(QStringLiteral("data/models"));
    m_server = std::make_unique<ModelServer>();
    m_clock = std::make_unique<ManualClock>();
}

void ModelStoreTest::cleanup()
{
    m_server.reset();
    m_dir.reset();
}

void ModelStoreTest::publish(const QByteArray &archive)
{
    // Three parts of unequal size, as a split archive has.
    const qsizetype third = archive.size() / 3;
    const QList<QByteArray> parts{archive.left(third), archive.mid(third, third + 7), archive.mid(2 * third + 7)};
    m_partSizes.clear();
    for (int i = 0; i < parts.size(); ++i) {
        m_server->serve(path(i + 1), parts[i]);
        m_partSizes.append(parts[i].size());
    }
    m_digest = sha256(archive);
}

std::unique_ptr<DownloadingModelStore> ModelStoreTest::store(QString digest)
{
    DownloadPolicy policy;
    policy.stallLimit = 3600; // never reached: the test moves the clock only by the pauses
    return std::make_unique<DownloadingModelStore>(m_models, m_network, *m_clock, m_server->baseURL(),
                                                   digest.isEmpty() ? m_digest : digest, m_partSizes, policy);
}

std::optional<Result<void, QString>> ModelStoreTest::install(DownloadingModelStore &store, QList<double> *progress)
{
    QTimer pump;
    pump.setInterval(5);
    connect(&pump, &QTimer::timeout, this, [this] {
        const auto due = m_clock->dueTimes();
        if (!due.isEmpty() && m_clock->now().msecsTo(due.first()) <= 2000)
            m_clock->advance(2);
    });
    pump.start();
    return awaitTask(store.installModel([progress](double f) {
        if (progress)
            progress->append(f);
    }));
}

QStringList ModelStoreTest::stagingFolders() const
{
    return QDir(m_models).entryList({QStringLiteral("download-*")}, QDir::Dirs | QDir::Hidden);
}

void ModelStoreTest::installOldModel()
{
    QVERIFY(QDir().mkpath(m_models + QStringLiteral("/parakeet-ultra-v1/parakeet-ultra")));
    QFile old(m_models + QStringLiteral("/parakeet-ultra-v1/parakeet-ultra/old"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    QFile marker(m_models + QStringLiteral("/parakeet-ultra-v1/.complete"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
}

void ModelStoreTest::installsThreePartsAndClearsStaleStaging()
{
    publish(makeZip(goodModel()));
    // A staging folder left by an install that ended with its process.
    QVERIFY(QDir().mkpath(m_models + QStringLiteral("/download-1F2E3D4C-0000-4000-8000-000000000000")));
    QFile leftover(m_models + QStringLiteral("/download-1F2E3D4C-0000-4000-8000-000000000000/part1"));
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.write(QByteArray(1000, 'x'));
    leftover.close();

    auto s = store();
    QVERIFY(!s->isModelComplete());
    QList<double> progress;
    const auto result = install(*s, &progress);
    QVERIFY(result);
    QVERIFY2(result->ok(), qPrintable(result->ok() ? QString() : result->error()));

    QVERIFY(s->isModelComplete());
    QCOMPARE(readFile(s->modelFolder() + QStringLiteral("/parakeet-ultra/en-us/mdef")), QByteArray("phones"));
    QCOMPARE(readFile(s->modelFolder() + QStringLiteral("/parakeet-ultra/en-us.lm.bin")).size(), 300000);
    QVERIFY(QFileInfo(s->modelFolder() + QStringLiteral("/parakeet-ctc-110m-coreml")).isDir());
    QCOMPARE(stagingFolders(), QStringList()); // the stale one and our own are gone
    QCOMPARE(m_server->log.size(), 3);
    // Each part fills a third; the ends of the parts are reported.
    QVERIFY(!progress.isEmpty());
    for (double f : {1.0 / 3, 2.0 / 3, 1.0})
        QVERIFY2(std::any_of(progress.begin(), progress.end(), [f](double p) { return qFuzzyCompare(p, f); }),
                 qPrintable(QString::number(f)));
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QCOMPARE(m_clock->now(), ManualClock().now()); // no pause was needed
}

void ModelStoreTest::resumesAfterDroppedConnection_data()
{
    QTest::addColumn<bool>("ignoreRanges");
    QTest::newRow("server honours Range") << false;
    QTest::newRow("server ignores Range") << true;
}

void ModelStoreTest::resumesAfterDroppedConnection()
{
    QFETCH(bool, ignoreRanges);
    publish(makeZip(goodModel()));
    m_server->dropAfter(path(2), 5000, 2);
    m_server->setIgnoreRanges(ignoreRanges);
    auto s = store();
    const auto result = install(*s);
    QVERIFY(result);
    QVERIFY2(result->ok(), qPrintable(result->ok() ? QString() : result->error()));
    QVERIFY(s->isModelComplete());

    QList<ModelServer::Request> part2;
    for (const auto &q : m_server->log)
        if (q.path == path(2))
            part2.append(q);
    // Qt may repeat a request itself when a connection breaks before the answer, so the count of
    // requests can exceed the two breaks plus one.
    QVERIFY(part2.size() >= 3);
    QCOMPARE(part2.first().range, QByteArray());
    // Every retry asks for what is missing, and only of the same file.
    for (const auto &retry : part2.mid(1)) {
        QVERIFY2(retry.range == "bytes=5000-" || retry.range == "bytes=10000-", retry.range.constData());
        QCOMPARE(retry.ifRange, QByteArray("\"model-v1\""));
    }
    QCOMPARE(part2.last().range, ignoreRanges ? QByteArray("bytes=5000-") : QByteArray("bytes=10000-"));
    QVERIFY(ManualClock().now().secsTo(m_clock->now()) >= 4); // a pause of 2 s before each retry
    QCOMPARE(stagingFolders(), QStringList());
}

void ModelStoreTest::badStatusRetriesFiveTimes()
{
    publish(makeZip(goodModel()));
    m_server->answerStatus(path(1), 404);
    auto s = store();
    const auto result = install(*s);
    QVERIFY(result);
    QVERIFY(!result->ok());
    QVERIFY2(result->error().contains(QStringLiteral("404")), qPrintable(result->error()));
    QCOMPARE(m_server->count(path(1)), 5);
    QCOMPARE(m_server->count(path(2)), 0);
    QCOMPARE(ManualClock().now().secsTo(m_clock->now()), 8); // four pauses of 2 s
    for (const auto &request : m_server->log)
        QCOMPARE(request.range, QByteArray()); // a bad answer is retried from the start
    QCOMPARE(stagingFolders(), QStringList());
    QVERIFY(!s->isModelComplete());
}

void ModelStoreTest::partsStopAtTheirSize_data()
{
    QTest::addColumn<bool>("sendLength");
    QTest::newRow("a length beyond the part") << true;
    QTest::newRow("a body beyond the part, without a length") << false;
}

void ModelStoreTest::partsStopAtTheirSize()
{
    // A server (or a redirect's target) that answers 200 with more than the part: nothing beyond
    // the part's size is written, the answer is refused and retried, and the install fails
    // without reaching the next part.
    QFETCH(bool, sendLength);
    publish(makeZip(goodModel()));
    m_server->oversize(path(1), 8 * 1024 * 1024, sendLength);
    auto s = store();
    QList<double> progress;
    const auto result = install(*s, &progress);
    QVERIFY(result);
    QVERIFY(!result->ok());
    QVERIFY2(result->error().contains(QString::number(m_partSizes.first()) + QStringLiteral(" bytes")),
             qPrintable(result->error()));
    QCOMPARE(m_server->count(path(1)), 5);
    QCOMPARE(m_server->count(path(2)), 0);
    for (const auto &request : m_server->log)
        QCOMPARE(request.range, QByteArray()); // an answer for more than the file is no start to resume from
    QVERIFY(std::all_of(progress.begin(), progress.end(), [](double f) { return f <= 1.0 / 3; }));
    QCOMPARE(stagingFolders(), QStringList());
    QVERIFY(!s->isModelComplete());
}

void ModelStoreTest::refusedArchivesKeepTheOlderModel_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<bool>("corrupt");
    QTest::addColumn<QString>("message");
    QTest::newRow("one byte changed") << goodModel() << true << "checksum";
    QList<Entry> escaping = goodModel();
    escaping.append(Entry{"parakeet-ultra-v1/../../escaped.txt", "gotcha"});
    QTest::newRow("entry with ../") << escaping << false << "outside";
}

void ModelStoreTest::refusedArchivesKeepTheOlderModel()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(bool, corrupt);
    QFETCH(QString, message);
    installOldModel();
    QByteArray zip = makeZip(entries);
    const QString digest = sha256(zip);
    if (corrupt)
        zip[zip.size() / 2] = char(zip[zip.size() / 2] ^ 0x01);
    publish(zip);
    auto s = store(digest);
    const auto result = install(*s);
    QVERIFY(result);
    QVERIFY(!result->ok());
    QVERIFY2(result->error().contains(message), qPrintable(result->error()));
    QVERIFY(s->isModelComplete());
    QVERIFY(QFile::exists(s->modelFolder() + QStringLiteral("/parakeet-ultra/old")));
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("data/escaped.txt"))));
    QVERIFY(!QFile::exists(m_models + QStringLiteral("/escaped.txt")));
    QCOMPARE(stagingFolders(), QStringList());
}

void ModelStoreTest::archiveWithoutModelFolderFails()
{
    installOldModel();
    publish(makeZip({{"other/file", "x"}}));
    auto s = store();
    const auto result = install(*s);
    QVERIFY(result);
    QVERIFY(!result->ok());
    QVERIFY(!QFileInfo::exists(s->modelFolder())); // the older model went before the move failed
    QVERIFY(!s->isModelComplete());
    QCOMPARE(stagingFolders(), QStringList());
}

void ModelStoreTest::cancelEndsTheDownload_data()
{
    QTest::addColumn<bool>("duringPause");
    QTest::newRow("during the pause between attempts") << true;
    QTest::newRow("during a request") << false;
}

void ModelStoreTest::cancelEndsTheDownload()
{
    QFETCH(bool, duringPause);
    publish(makeZip(goodModel()));
    if (duringPause)
        m_server->answerStatus(path(1), 503);
    else
        m_server->hold(path(1));
    auto s = store();
    std::optional<Result<void, QString>> result;
    auto run = [&]() -> QCoro::Task<> {
        std::function<void(double)> noProgress;
        result.emplace(co_await s->installModel(noProgress));
    };
    auto task = run();
    QTRY_COMPARE(m_server->count(path(1)), 1);
    if (duringPause)
        QTRY_COMPARE(m_clock->pending(), 1); // the pause before the second attempt
    s->cancelInstall();
    QTRY_VERIFY(result.has_value());
    QVERIFY(!result->ok());
    QVERIFY2(result->error().contains(QStringLiteral("cancelled")), qPrintable(result->error()));
    QCOMPARE(m_server->count(path(1)), 1);
    QCOMPARE(stagingFolders(), QStringList());
}

void ModelStoreTest::buildWithoutServerOrDigestFails()
{
    const QString digest(64, QLatin1Char('a'));
    const QList<qint64> sizes{100, 100, 100};
    DownloadingModelStore noServer(m_models, m_network, *m_clock, QUrl(), digest, sizes);
    auto result = awaitTask(noServer.installModel({}));
    QVERIFY(result && !result->ok());
    QVERIFY2(result->error().contains(QStringLiteral("no download server")), qPrintable(result->error()));

    DownloadingModelStore noDigest(m_models, m_network, *m_clock, m_server->baseURL(), QString(), sizes);
    result = awaitTask(noDigest.installModel({}));
    QVERIFY(result && !result->ok());

    DownloadingModelStore noSizes(m_models, m_network, *m_clock, m_server->baseURL(), digest, {100, 100});
    result = awaitTask(noSizes.installModel({}));
    QVERIFY(result && !result->ok());
    QVERIFY2(result->error().contains(QStringLiteral("no sizes")), qPrintable(result->error()));
    QVERIFY(m_server->log.isEmpty());
    QVERIFY(!QFileInfo::exists(m_models)); // nothing was created
}

void ModelStoreTest::unpackRefusesEscapes_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("files and folders")
        << QList<Entry>{{"a/b/c.txt", "x"}, {"d/", {}, Entry::folder}, {"e.txt", "y"}} << true;
    // The model holds no links, so none is made, wherever it points.
    QTest::newRow("link inside") << QList<Entry>{{"a/c.txt", "x"}, {"a/link", "c.txt", Entry::symlink}} << false;
    // Each target reads as inside on its own, yet "m/y" names the destination's parent.
    QTest::newRow("chained links") << QList<Entry>{{"m/", {}, Entry::folder}, {"m/x", ".", Entry::symlink},
                                                   {"m/y", "x/../..", Entry::symlink}}
                                   << false;
    QTest::newRow("absolute link") << QList<Entry>{{"link", "/etc", Entry::symlink}} << false;
    QTest::newRow("write through link")
        << QList<Entry>{{"a/link", "../..", Entry::symlink}, {"a/link/escaped.txt", "x"}} << false;
    QTest::newRow("dot-dot entry after files") << QList<Entry>{{"a/c.txt", "x"}, {"../escaped.txt", "x"}} << false;
    QTest::newRow("nested dot-dot entry") << QList<Entry>{{"a/../../escaped.txt", "x"}} << false;
    QTest::newRow("absolute entry") << QList<Entry>{{"/tmp/escaped.txt", "x"}} << false;
    // "." names the destination itself: the disk writer would put a file in the folder's place.
    QTest::newRow("file named dot") << QList<Entry>{{".", "x"}, {"a.txt", "x"}} << false;
    QTest::newRow("dot component") << QList<Entry>{{"a/./b.txt", "x"}} << false;
}

void ModelStoreTest::unpackRefusesEscapes()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(bool, accepted);
    const QString archive = m_dir->filePath(QStringLiteral("fixture.zip"));
    QFile file(archive);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(makeZip(entries));
    file.close();
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("out"))));
    const QString target = m_dir->filePath(QStringLiteral("out/inside"));

    const auto result = ModelArchive::extractZip(archive, target);
    QCOMPARE(result.ok(), accepted);
    if (accepted) {
        QCOMPARE(readFile(target + QLatin1Char('/') + entries.first().path), entries.first().content);
    } else {
        // Nothing of a refused archive is left, not even what came before the refused entry.
        QVERIFY(!QFileInfo::exists(target));
        const QDir out(m_dir->filePath(QStringLiteral("out")));
        QCOMPARE(out.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System), QStringList());
    }
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("escaped.txt"))));
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/escaped.txt")));
}

void ModelStoreTest::removeAndMarker()
{
    auto s = store(QString(64, QLatin1Char('a')));
    s->remove(); // nothing installed: nothing happens
    installOldModel();
    QVERIFY(s->isModelComplete());
    QVERIFY(QFile::remove(s->modelFolder() + QStringLiteral("/.complete")));
    QVERIFY(!s->isModelComplete()); // the files alone do not make a model
    s->remove();
    QVERIFY(!QFileInfo::exists(s->modelFolder()));
    QVERIFY(QFileInfo(m_models).isDir());
    QCOMPARE(s->partUrl(2), QUrl(m_server->baseURL().toString() + path(2)));
}

QTEST_GUILESS_MAIN(ModelStoreTest)
#include "ModelStoreTest.moc"
