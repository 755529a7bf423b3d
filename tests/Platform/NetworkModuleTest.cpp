// ModuleHttpTransport: Qt Network's transport, loaded from the network module on the first
// request; a module that cannot be loaded fails each request, later, as a connection failure.
#include "Platform/ModuleHttpTransport.h"
#include "Support/LoopbackHttpServer.h"

#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
bool moduleMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/nuvek-network.so");
}
}

class NetworkModuleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows that cannot load come first: the module, once loaded, stays.
    void firstRequestLoadsTheModule_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<bool>("loads");
        QTest::newRow("missing") << QStringLiteral("/nonexistent/nuvek-network.so") << false;
        QTest::newRow("another module") << QStringLiteral(WAYLAND_MODULE) << false;
        QTest::newRow("the module") << QStringLiteral(NETWORK_MODULE) << true;
    }
    void firstRequestLoadsTheModule()
    {
        QFETCH(QString, module);
        QFETCH(bool, loads);
        LoopbackHttpServer server;
        server.handler = [](const LoopbackHttpServer::Request &) {
            return LoopbackHttpServer::Response{201, "stored", {{"X-Id", "7"}}};
        };
        ModuleHttpTransport transport(module);
        QVERIFY(!moduleMapped());
        if (!loads)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^the network module cannot be loaded: ")));

        std::unique_ptr<HttpExchange, void (*)(HttpExchange *)> exchange(
            transport.send({"POST", server.url(QStringLiteral("/api")), {{"Content-Type", "text/plain"}}, "note",
                            HttpRequest::Redirects::never}),
            [](HttpExchange *e) { e->deleteLater(); });
        QSignalSpy finished(exchange.get(), &HttpExchange::finished);
        QVERIFY(!exchange->isFinished()); // never inside send()
        QVERIFY(finished.wait(10000));
        QCOMPARE(finished.count(), 1);
        QVERIFY(exchange->isFinished());
        QCOMPARE(moduleMapped(), loads);
        if (!loads) {
            QCOMPARE(exchange->failure(), HttpExchange::Failure::connection);
            QCOMPARE(exchange->status(), 0);
            QVERIFY2(exchange->errorString().contains(QLatin1String("module")), qPrintable(exchange->errorString()));
            QVERIFY(server.log.isEmpty());
            return;
        }
        QCOMPARE(exchange->failure(), HttpExchange::Failure::none);
        QCOMPARE(exchange->status(), 201);
        QCOMPARE(exchange->header("x-id"), QByteArray("7"));
        QCOMPARE(exchange->contentLength(), 6);
        QCOMPARE(exchange->readAll(), QByteArray("stored"));
        QCOMPARE(server.log.size(), 1);
        QCOMPARE(server.log.first().method, QByteArray("POST"));
        QCOMPARE(server.log.first().body, QByteArray("note"));
        QCOMPARE(server.log.first().headers.value("content-type"), QByteArray("text/plain"));
    }

    // A request that cannot be made ends at once when aborted, as a running one does.
    void abortEndsAFailedRequest()
    {
        ModuleHttpTransport transport(QStringLiteral("/nonexistent/nuvek-network.so"));
        std::unique_ptr<HttpExchange> exchange(transport.send({.url = QUrl(QStringLiteral("http://127.0.0.1/"))}));
        QSignalSpy finished(exchange.get(), &HttpExchange::finished);
        exchange->abort();
        QCOMPARE(finished.count(), 1);
        QTest::qWait(10);
        QCOMPARE(finished.count(), 1);
    }
};

QTEST_GUILESS_MAIN(NetworkModuleTest)
#include "NetworkModuleTest.moc"
