#include "MediaMonitor/ArtworkFetcher.h"
#include "Platform/Network/QtHttpTransport.h"
#include "Support/LoopbackHttpServer.h"
#include "Support/ManualClock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {
// Fetches and waits: every fetch completes later on the event loop, never inside fetch().
std::optional<QByteArray> fetch(ArtworkFetcher &fetcher, const QUrl &url)
{
    bool done = false;
    std::optional<QByteArray> result;
    fetcher.fetch(QStringLiteral("player"), url, [&](std::optional<QByteArray> bytes) {
        result = std::move(bytes);
        done = true;
    });
    QTest::qVerify(!done, "!done", "completed inside fetch()", __FILE__, __LINE__);
    for (int i = 0; i < 200 && !done; ++i)
        QTest::qWait(50);
    if (!done)
        qWarning("artwork fetch did not finish");
    return result;
}
}

class ArtworkFetcherTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void files_data();
    void files();
    void fifoNotOpened();
    void otherSchemesIgnored_data();
    void otherSchemesIgnored();
    void downloadsCapped_data();
    void downloadsCapped();
    void downloadsBounded();
    void swappedNameNotOpened();

private:
    ManualClock clock;
    QtHttpTransport transport;
};

void ArtworkFetcherTest::files_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("read");
    QTest::newRow("under the cap") << 100 << true;
    QTest::newRow("exactly the cap") << 1000 << true;
    QTest::newRow("over the cap") << 1001 << false;
    QTest::newRow("empty") << 0 << false;
}

void ArtworkFetcherTest::files()
{
    QFETCH(int, size);
    QFETCH(bool, read);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cover.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'c'));
    file.close();

    ArtworkFetcher fetcher(clock, 1000);
    const auto bytes = fetch(fetcher, QUrl::fromLocalFile(path));
    QCOMPARE(bytes.has_value(), read);
    if (read)
        QCOMPARE(bytes->size(), size);
    QVERIFY(!fetch(fetcher, QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.png")))));
}

void ArtworkFetcherTest::fifoNotOpened()
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("cover.png")));
    QCOMPARE(mkfifo(path.constData(), 0600), 0);
    // A writer waiting for a reader: a FIFO that were opened would be fed one byte and closed.
    std::thread writer([path] {
        const int fd = ::open(path.constData(), O_WRONLY);
        if (fd >= 0) {
            (void)::write(fd, "x", 1);
            ::close(fd);
        }
    });

    ArtworkFetcher fetcher(clock);
    QVERIFY(!fetch(fetcher, QUrl::fromLocalFile(QFile::decodeName(path))));

    // Let the writer go.
    const int reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK);
    writer.join();
    ::close(reader);
}

void ArtworkFetcherTest::otherSchemesIgnored_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("data") << QStringLiteral("data:image/png;base64,AAAA");
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/cover.png");
    QTest::newRow("smb") << QStringLiteral("smb://host/share/cover.png");
    QTest::newRow("relative") << QStringLiteral("cover.png");
    QTest::newRow("http without host") << QStringLiteral("http:///cover.png");
    QTest::newRow("empty") << QString();
}

void ArtworkFetcherTest::otherSchemesIgnored()
{
    QFETCH(QString, url);
    QVERIFY(!ArtworkFetcher::isAllowed(QUrl(url)));
    ArtworkFetcher fetcher(clock);
    QVERIFY(!fetch(fetcher, QUrl(url)));
}

void ArtworkFetcherTest::downloadsCapped_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("read");
    QTest::newRow("under the cap") << 5000 << true;
    QTest::newRow("over the cap") << 300000 << false;
}

void ArtworkFetcherTest::downloadsCapped()
{
    QFETCH(int, size);
    QFETCH(bool, read);
    LoopbackHttpServer server;
    server.handler = [size](const LoopbackHttpServer::Request &) {
        return LoopbackHttpServer::Response{200, QByteArray(size, 'x'), {{"Content-Type", "image/png"}}};
    };
    ArtworkFetcher fetcher(clock, 100000, nullptr, &transport);
    const auto bytes = fetch(fetcher, server.url(QStringLiteral("/cover.png")));
    QCOMPARE(bytes.has_value(), read);
    if (read)
        QCOMPARE(bytes->size(), size);
}

void ArtworkFetcherTest::downloadsBounded()
{
    using Response = LoopbackHttpServer::Response;
    LoopbackHttpServer server;
    server.handler = [](const LoopbackHttpServer::Request &) { return Response::wait(); };
    ArtworkFetcher fetcher(clock, ArtworkFetcher::defaultCap, nullptr, &transport);
    QStringList finished;
    auto fetchFor = [&](const QString &slot, int n) {
        fetcher.fetch(slot, server.url(QStringLiteral("/%1.png").arg(n)), [&finished, slot, n](std::optional<QByteArray> bytes) {
            finished << QStringLiteral("%1 %2 %3").arg(slot).arg(n).arg(bytes ? QString::fromLatin1(*bytes) : "none");
        });
    };

    // A player naming 64 covers in a row holds one download: each new one stops the one before,
    // whose callback is never called.
    for (int n = 0; n < 64; ++n)
        fetchFor(QStringLiteral("a"), n);
    QCOMPARE(fetcher.downloadsRunning(), 1);
    QTRY_VERIFY(!server.log.isEmpty() && server.log.last().target == "/63.png");
    QTRY_COMPARE(server.waitingConnections(), 1);
    server.answerPending(Response{200, "cover", {}});
    QTRY_COMPARE(finished, QStringList{"a 63 cover"});

    // Four at once; a fifth is refused.
    for (int n = 0; n < 5; ++n)
        fetchFor(QStringLiteral("p%1").arg(n), n);
    QCOMPARE(fetcher.downloadsRunning(), 4);
    QTRY_COMPARE(server.waitingConnections(), 4);
    QCOMPARE(finished, (QStringList{"a 63 cover", "p4 4 none"}));

    // A server that never finishes: every download ends at its deadline from the start.
    clock.advance(ArtworkFetcher::downloadDeadline - 0.5);
    QCOMPARE(finished.size(), 2);
    clock.advance(0.5);
    QCOMPARE(finished.size(), 6);
    QCOMPARE(finished.filter(QStringLiteral(" none")).size(), 5);
    QCOMPARE(fetcher.downloadsRunning(), 0);
    QTRY_COMPARE(server.waitingConnections(), 0);
}

void ArtworkFetcherTest::swappedNameNotOpened()
{
    // A regular cover and a FIFO trade names as fast as they can while the cover is read: a read
    // must never open the FIFO, whichever file the name leads to at each look. A writer waiting
    // on the FIFO under a name of its own shows whether anybody opened it.
    QTemporaryDir dir;
    const QByteArray cover = QFile::encodeName(dir.filePath(QStringLiteral("cover.png")));
    const QByteArray other = QFile::encodeName(dir.filePath(QStringLiteral("other")));
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("fifo")));
    QFile file(QFile::decodeName(cover));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("cover") == 5);
    file.close();
    QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
    QCOMPARE(::link(fifo.constData(), other.constData()), 0);

    std::atomic<bool> opened = false;
    std::atomic<bool> started = false;
    std::thread writer([&] {
        started = true;
        const int fd = ::open(fifo.constData(), O_WRONLY);
        opened = true;
        if (fd >= 0)
            ::close(fd);
    });
    std::atomic<bool> stop = false;
    std::thread swapper([&] {
        while (!stop)
            ::renameat2(AT_FDCWD, cover.constData(), AT_FDCWD, other.constData(), RENAME_EXCHANGE);
    });
    while (!started)
        std::this_thread::yield();
    int read = 0;
    for (int i = 0; i < 20000 && !opened; ++i)
        read += ArtworkFetcher::readFile(cover, 1000).has_value();
    stop = true;
    swapper.join();
    QTest::qWait(20);
    const bool fifoOpened = opened;
    const int release = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    writer.join();
    ::close(release);

    QVERIFY(!fifoOpened);
    QVERIFY(read > 0); // the regular file was read where the name led to it
}

QTEST_GUILESS_MAIN(ArtworkFetcherTest)
#include "ArtworkFetcherTest.moc"
