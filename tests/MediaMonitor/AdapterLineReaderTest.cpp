#include "MediaMonitor/AdapterLineReader.h"

#include <QTest>

using Lines = QList<QByteArray>;

class AdapterLineReaderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void framing_data();
    void framing();
    void payloadOf_data();
    void payloadOf();
};

// Reads are separated by '|'; the cap is 8 bytes.
void AdapterLineReaderTest::framing_data()
{
    QTest::addColumn<QByteArray>("reads");
    QTest::addColumn<Lines>("lines");
    QTest::addColumn<int>("dropped");
    QTest::addColumn<int>("leftOver");

    QTest::newRow("two lines in one read") << QByteArray("ab\ncd\n") << Lines{"ab", "cd"} << 0 << 0;
    QTest::newRow("one line over three reads") << QByteArray("a|b|c\n") << Lines{"abc"} << 0 << 0;
    QTest::newRow("unfinished last line waits") << QByteArray("ab\ncd") << Lines{"ab"} << 0 << 2;
    QTest::newRow("empty lines kept for the parser") << QByteArray("\n\nx\n") << Lines{"", "", "x"} << 0 << 0;
    QTest::newRow("exactly the cap") << QByteArray("12345678\n") << Lines{"12345678"} << 0 << 0;
    QTest::newRow("over the cap in one read, next line read")
        << QByteArray("123456789\nok\n") << Lines{"ok"} << 1 << 0;
    QTest::newRow("over the cap across reads, nothing held, next line read")
        << QByteArray("12345|6789|abcdefghij|klm\nok\n") << Lines{"ok"} << 1 << 0;
    QTest::newRow("over the cap without a line feed yet") << QByteArray("1234|56789|abc") << Lines{} << 1 << 0;
    QTest::newRow("two long lines, two log lines") << QByteArray("123456789\n123456789\nz\n") << Lines{"z"} << 2 << 0;
}

void AdapterLineReaderTest::framing()
{
    QFETCH(QByteArray, reads);
    QFETCH(Lines, lines);
    QFETCH(int, dropped);
    QFETCH(int, leftOver);

    AdapterLineReader reader(8);
    Lines got;
    for (const QByteArray &read : reads.split('|'))
        got += reader.feed(read);
    QCOMPARE(got, lines);
    QCOMPARE(reader.droppedLines(), dropped);
    QCOMPARE(int(reader.buffered()), leftOver);
}

void AdapterLineReaderTest::payloadOf_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("used");

    QTest::newRow("payload object") << QByteArray(R"({"payload":{"title":"T"},"other":1})") << true;
    QTest::newRow("empty payload") << QByteArray(R"({"payload":{}})") << true;
    QTest::newRow("empty line") << QByteArray() << false;
    QTest::newRow("not json") << QByteArray("hello") << false;
    QTest::newRow("array") << QByteArray(R"([{"payload":{}}])") << false;
    QTest::newRow("payload not an object") << QByteArray(R"({"payload":"x"})") << false;
    QTest::newRow("no payload") << QByteArray(R"({"title":"T"})") << false;
}

void AdapterLineReaderTest::payloadOf()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, used);
    QCOMPARE(AdapterLineReader::payloadOf(line).has_value(), used);
}

QTEST_GUILESS_MAIN(AdapterLineReaderTest)
#include "AdapterLineReaderTest.moc"
