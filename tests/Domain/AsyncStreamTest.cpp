#include "Domain/AsyncStream.h"

#include <QCoro/QCoroTask>
#include <QTest>

namespace {
struct Collected
{
    QList<int> values;
    bool finished = false;
};

QCoro::Task<> collect(AsyncStream<int> stream, Collected *out)
{
    while (auto v = co_await stream.next())
        out->values.append(*v);
    out->finished = true;
}
}

class AsyncStreamTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void deliversInOrderAndFinishesWhenSenderDrops()
    {
        Collected out;
        {
            auto [stream, sender] = makeAsyncStream<int>();
            collect(std::move(stream), &out);
            for (int i = 0; i < 5; ++i)
                QVERIFY(sender.send(i));
            QVERIFY(out.values.isEmpty()); // never resumed inside send()
        }
        QTRY_VERIFY(out.finished);
        QCOMPARE(out.values, (QList<int>{0, 1, 2, 3, 4}));
    }

    void valuesQueueUntilTheConsumerAsks()
    {
        auto [stream, sender] = makeAsyncStream<int>();
        sender.send(1);
        sender.send(2);
        sender.finish();
        Collected out;
        collect(std::move(stream), &out);
        QTRY_VERIFY(out.finished);
        QCOMPARE(out.values, (QList<int>{1, 2}));
    }

    void senderSeesAGoneConsumer()
    {
        auto [stream, sender] = makeAsyncStream<int>();
        QVERIFY(sender.isOpen());
        { auto dropped = std::move(stream); }
        QVERIFY(!sender.isOpen());
        QVERIFY(!sender.send(1));
    }

    void latestStreamSendsOnlyToTheNewestRequest()
    {
        LatestStream<int> latest;
        Collected first, second;
        collect(latest.request(), &first);
        latest.send(1);
        collect(latest.request(), &second);
        latest.send(2);
        QTRY_VERIFY(first.finished);
        QTRY_COMPARE(second.values, (QList<int>{2}));
        QCOMPARE(first.values, (QList<int>{1}));
        QVERIFY(!second.finished);
        // The loops write into this frame: let them end before it goes.
        latest.finish();
        QTRY_VERIFY(second.finished);
    }

    void fanoutSendsToEverySubscriberAfterItsRequest()
    {
        Collected a, b;
        auto fanout = std::make_unique<StreamFanout<int>>();
        collect(fanout->request(), &a);
        fanout->send(1);
        collect(fanout->request(), &b);
        fanout->send(2);
        QTRY_COMPARE(b.values, (QList<int>{2}));
        QCOMPARE(a.values, (QList<int>{1, 2}));
        {
            auto gone = fanout->request();
        }
        fanout->send(3);
        QCOMPARE(fanout->subscriberCount(), 2);
        // The loops write into this frame: let them end before it goes.
        fanout.reset();
        QTRY_VERIFY(a.finished && b.finished);
    }

    void consumeStreamEndsWithItsContext()
    {
        StreamFanout<int> fanout;
        QList<int> seen;
        auto *context = new QObject;
        consumeStream(fanout.request(), context, [&seen](int v) { seen << v; });
        fanout.send(1);
        QTRY_COMPARE(seen, (QList<int>{1}));
        delete context;
        fanout.send(2);
        QTRY_COMPARE(fanout.subscriberCount(), 0); // the loop ended and let go of its stream
        QCOMPARE(seen, (QList<int>{1}));
    }
};

QTEST_GUILESS_MAIN(AsyncStreamTest)
#include "AsyncStreamTest.moc"
