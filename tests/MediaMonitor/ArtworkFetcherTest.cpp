#include "MediaMonitor/ArtworkFetcher.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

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
    fetcher.fetch(url, [&](std::optional<QByteArray> bytes) {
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

// Answers every request on loopback with a body of `size` bytes.
class BodyServer : public QTcpServer
{
public:
    explicit BodyServer(qsizetype size)
        : m_size(size)
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    if (!s->readAll().contains("\r\n\r\n"))
                        return;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                             + QByteArray::number(m_size) + "\r\n\r\n" + QByteArray(m_size, 'x'));
                    s->disconnectFromHost();
                });
            }
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/cover.png").arg(serverPort())); }

private:
    qsizetype m_size;
};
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

    ArtworkFetcher fetcher(1000);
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

    ArtworkFetcher fetcher;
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
    ArtworkFetcher fetcher;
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
    BodyServer server(size);
    QVERIFY(server.isListening());
    ArtworkFetcher fetcher(100000);
    const auto bytes = fetch(fetcher, server.url());
    QCOMPARE(bytes.has_value(), read);
    if (read)
        QCOMPARE(bytes->size(), size);
}

QTEST_GUILESS_MAIN(ArtworkFetcherTest)
#include "ArtworkFetcherTest.moc"
