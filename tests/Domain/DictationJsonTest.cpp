#include "Domain/DictationJson.h"
#include "Domain/TimeMath.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {
const QUuid kId = QUuid::fromString(QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
const QString kIdUpper = QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E");
const QDateTime kReference = TimeMath::referenceDate();
constexpr quint64 kMaxModifiers = quint64(std::numeric_limits<qint64>::max());

// The row's encoded text, and whether decoding that text gives the value back.
template<typename T>
void addRoundTrip(const char *name, const T &value, const char *expected)
{
    const auto bytes = toJsonBytes(value);
    bool readsBack = false;
    if (bytes) {
        const auto back = fromJsonBytes<T>(bytes.value());
        readsBack = back && back.value() == value;
    }
    QTest::newRow(name) << (bytes ? bytes.value() : "failed: " + bytes.error().message().toUtf8())
                        << QByteArray(expected) << readsBack;
}

// Decodes `json`; gives the error's "path: description", or "ok" plus whether the value matched.
template<typename T>
QString decodeOutcome(const QByteArray &json, const T &expected)
{
    const auto result = fromJsonBytes<T>(json);
    if (!result)
        return result.error().message();
    return result.value() == expected ? QStringLiteral("ok") : QStringLiteral("decoded to another value");
}

template<typename T>
QString encodeOutcome(const T &value)
{
    const auto result = toJson(value);
    return result ? QStringLiteral("ok") : result.error().codingPath;
}

DictationEntry entry(double date, double seconds)
{
    return DictationEntry{kId, TimeMath::fromSecondsSinceReference(date), QStringLiteral("hello"), seconds};
}
}

class DictationJsonTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("readsBack");

        addRoundTrip("hotkey", Hotkey{49, 0x100000, false, QStringLiteral("⌘ Space")},
                     R"({"keyCode":49,"label":"⌘ Space","modifierOnly":false,"modifiers":1048576})");
        addRoundTrip("hotkey at its limits", Hotkey{65535, kMaxModifiers, true, QString()},
                     R"({"keyCode":65535,"label":"","modifierOnly":true,"modifiers":9223372036854775807})");
        addRoundTrip("words", QList<DictationWord>{{"teh", "the"}, {"\"q\"", "\n"}},
                     // (no raw string: moc misreads backslashes in them)
                     "[{\"heard\":\"teh\",\"written\":\"the\"},{\"heard\":\"\\\"q\\\"\",\"written\":\"\\n\"}]");
        addRoundTrip("no words", QList<DictationWord>{}, "[]");
        addRoundTrip("entry, upper-case UUID", entry(12.5, 3.25),
                     R"({"date":12.5,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","seconds":3.25,"text":"hello"})");
        addRoundTrip("entry at the reference date", entry(0, 0),
                     R"({"date":0,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","seconds":0,"text":"hello"})");
        addRoundTrip("entry with fractions before 2001", entry(-86400.123, 1.0 / 3.0),
                     R"({"date":-86400.123,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","seconds":0.3333333333333333,"text":"hello"})");
        addRoundTrip("entry in 2026 with milliseconds",
                     DictationEntry{kId, QDateTime(QDate(2026, 3, 2), QTime(8, 30, 15, 123), Qt::UTC), "x", 0.1 + 0.2},
                     R"({"date":794133015.123,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","seconds":0.30000000000000004,"text":"x"})");
        addRoundTrip("entries", QList<DictationEntry>{entry(1, 2)},
                     R"([{"date":1,"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","seconds":2,"text":"hello"}])");
        addRoundTrip("model missing", DictationModelState(DictationModelMissing{}), R"({"missing":{}})");
        addRoundTrip("model downloading", DictationModelState(DictationModelDownloading{0.5}),
                     R"({"downloading":{"_0":0.5}})");
        addRoundTrip("model ready", DictationModelState(DictationModelReady{}), R"({"ready":{}})");
    }
    void roundTrip()
    {
        QFETCH(QByteArray, encoded);
        QFETCH(QByteArray, expected);
        QFETCH(bool, readsBack);
        QCOMPARE(encoded, expected);
        QVERIFY(readsBack);
    }

    void hotkeyDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("outcome");
        // Every row that decodes stands for this value.
        QTest::newRow("any order, unknown member ignored")
            << QByteArray(R"({"label":"F5","extra":[1],"modifiers":131072,"modifierOnly":false,"keyCode":96})") << "ok";
        QTest::newRow("whole number with a fraction part")
            << QByteArray(R"({"keyCode":96.0,"modifiers":1.31072e5,"modifierOnly":false,"label":"F5"})") << "ok";
        QTest::newRow("keyCode 65536") << QByteArray(R"({"keyCode":65536,"modifiers":0,"modifierOnly":false,"label":""})")
                                       << "keyCode: Expected a whole number from 0 to 65535 but found the number 65536.";
        QTest::newRow("keyCode -1") << QByteArray(R"({"keyCode":-1,"modifiers":0,"modifierOnly":false,"label":""})")
                                    << "keyCode: Expected a whole number from 0 to 65535 but found the number -1.";
        QTest::newRow("keyCode 1.5") << QByteArray(R"({"keyCode":1.5,"modifiers":0,"modifierOnly":false,"label":""})")
                                     << "keyCode: Expected a whole number from 0 to 65535 but found the number 1.5.";
        QTest::newRow("keyCode as text") << QByteArray(R"({"keyCode":"1","modifiers":0,"modifierOnly":false,"label":""})")
                                         << "keyCode: Expected a whole number from 0 to 65535 but found a string.";
        QTest::newRow("modifiers 2^63") << QByteArray(R"({"keyCode":1,"modifiers":9223372036854775808,"modifierOnly":false,"label":""})")
                                        << "modifiers: Expected a whole number from 0 to 9223372036854775807 but found the number 9.2233720368547758e+18.";
        QTest::newRow("modifiers 2^64-1") << QByteArray(R"({"keyCode":1,"modifiers":18446744073709551615,"modifierOnly":false,"label":""})")
                                          << "modifiers: Expected a whole number from 0 to 9223372036854775807 but found the number 1.8446744073709552e+19.";
        QTest::newRow("modifiers -1") << QByteArray(R"({"keyCode":1,"modifiers":-1,"modifierOnly":false,"label":""})")
                                      << "modifiers: Expected a whole number from 0 to 9223372036854775807 but found the number -1.";
        QTest::newRow("modifierOnly as 0") << QByteArray(R"({"keyCode":1,"modifiers":0,"modifierOnly":0,"label":""})")
                                           << "modifierOnly: Expected true or false but found the number 0.";
        QTest::newRow("no label") << QByteArray(R"({"keyCode":1,"modifiers":0,"modifierOnly":false})")
                                  << "label: No value associated with key \"label\".";
        QTest::newRow("null label") << QByteArray(R"({"keyCode":1,"modifiers":0,"modifierOnly":false,"label":null})")
                                    << "label: Expected a string but found null.";
        QTest::newRow("an array") << QByteArray("[]") << "Expected an object but found an array.";
        QTest::newRow("not JSON") << QByteArray(R"({"keyCode":)") << "The data is not valid JSON: unterminated object at offset 11.";
    }
    void hotkeyDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, outcome);
        QCOMPARE(decodeOutcome(json, Hotkey{96, 0x20000, false, QStringLiteral("F5")}), outcome);
    }

    void entryDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<DictationEntry>("expected");
        QTest::addColumn<QString>("outcome");
        const DictationEntry atReference{kId, kReference, QStringLiteral("hi"), 2};
        QTest::newRow("date 0 is 2001-01-01 UTC, lower-case UUID accepted")
            << QByteArray(R"({"text":"hi","seconds":2,"id":"0f8fad5b-d9cb-469f-a165-70867728950e","date":0})") << atReference << "ok";
        QTest::newRow("braced UUID") << QByteArray(R"({"id":"{0F8FAD5B-D9CB-469F-A165-70867728950E}","date":0,"text":"hi","seconds":2})")
                                     << atReference << "id: Expected a UUID string but found \"{0F8FAD5B-D9CB-469F-A165-70867728950E}\".";
        QTest::newRow("UUID without hyphens") << QByteArray(R"({"id":"0F8FAD5BD9CB469FA16570867728950E","date":0,"text":"hi","seconds":2})")
                                              << atReference << "id: Expected a UUID string but found \"0F8FAD5BD9CB469FA16570867728950E\".";
        QTest::newRow("UUID with a non-hex digit") << QByteArray(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950G","date":0,"text":"hi","seconds":2})")
                                                   << atReference << "id: Expected a UUID string but found \"0F8FAD5B-D9CB-469F-A165-70867728950G\".";
        QTest::newRow("date far out of range") << QByteArray(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","date":1e300,"text":"hi","seconds":2})")
                                               << atReference << "date: Date 1.0000000000000001e+300 is out of range.";
        QTest::newRow("date in year 10000") << QByteArray(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","date":252423993600,"text":"hi","seconds":2})")
                                            << atReference << "date: Date 252423993600 is out of range.";
        QTest::newRow("seconds as text") << QByteArray(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","date":0,"text":"hi","seconds":"2"})")
                                         << atReference << "seconds: Expected a number but found a string.";
        QTest::newRow("no seconds") << QByteArray(R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","date":0,"text":"hi"})")
                                    << atReference << "seconds: No value associated with key \"seconds\".";
    }
    void entryDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(DictationEntry, expected);
        QFETCH(QString, outcome);
        QCOMPARE(decodeOutcome(json, expected), outcome);
    }

    void modelStateDecoding_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<DictationModelState>("expected");
        QTest::addColumn<QString>("outcome");
        const DictationModelState ready = DictationModelReady{};
        const QString wrongCount = QStringLiteral("Invalid number of keys found, expected one.");
        QTest::newRow("other members do not count") << QByteArray(R"({"other":1,"ready":{}})") << ready << "ok";
        QTest::newRow("payload members ignored") << QByteArray(R"({"ready":{"x":true}})") << ready << "ok";
        QTest::newRow("extra member beside _0")
            << QByteArray(R"({"downloading":{"x":"y","_0":0.25}})") << DictationModelState(DictationModelDownloading{0.25}) << "ok";
        QTest::newRow("empty object") << QByteArray("{}") << ready << wrongCount;
        QTest::newRow("only unknown members") << QByteArray(R"({"Ready":{}})") << ready << wrongCount;
        QTest::newRow("missing and ready") << QByteArray(R"({"missing":{},"ready":{}})") << ready << wrongCount;
        QTest::newRow("all three") << QByteArray(R"({"missing":{},"downloading":{"_0":1},"ready":{}})") << ready << wrongCount;
        QTest::newRow("downloading without _0") << QByteArray(R"({"downloading":{}})") << ready
                                                << "downloading._0: No value associated with key \"_0\".";
        QTest::newRow("_0 as text") << QByteArray(R"({"downloading":{"_0":"0.5"}})") << ready
                                    << "downloading._0: Expected a number but found a string.";
        QTest::newRow("missing holds a number") << QByteArray(R"({"missing":5})") << ready
                                                << "missing: Expected an object but found the number 5.";
        QTest::newRow("missing holds true") << QByteArray(R"({"missing":true})") << ready
                                            << "missing: Expected an object but found a boolean.";
        QTest::newRow("missing holds null") << QByteArray(R"({"missing":null})") << ready
                                            << "missing: Expected an object but found null.";
        QTest::newRow("an array") << QByteArray(R"([{"ready":{}}])") << ready << "Expected an object but found an array.";
    }
    void modelStateDecoding()
    {
        QFETCH(QByteArray, json);
        QFETCH(DictationModelState, expected);
        QFETCH(QString, outcome);
        QCOMPARE(decodeOutcome(json, expected), outcome);
    }

    void aBadElementFailsTheWholeList()
    {
        const auto words = fromJsonBytes<QList<DictationWord>>(R"([{"heard":"a","written":"b"},{"heard":"c"}])");
        QVERIFY(!words);
        QCOMPARE(words.error().codingPath, QStringLiteral("[1].written"));
        QVERIFY(!fromJsonBytes<QList<DictationWord>>(R"({"heard":"a","written":"b"})"));
    }

    void encodingFailures_data()
    {
        QTest::addColumn<QString>("outcome"); // "ok" or the path of the member that cannot be written
        QTest::addColumn<QString>("expected");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("NaN seconds") << encodeOutcome(entry(0, nan)) << "seconds";
        QTest::newRow("infinite seconds") << encodeOutcome(entry(0, -inf)) << "seconds";
        QTest::newRow("invalid date") << encodeOutcome(DictationEntry{kId, QDateTime(), QString(), 1}) << "date";
        QTest::newRow("date in year 10000")
            << encodeOutcome(DictationEntry{kId, QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC), QString(), 1})
            << "date";
        QTest::newRow("NaN fraction") << encodeOutcome(DictationModelState(DictationModelDownloading{nan})) << "downloading._0";
        QTest::newRow("infinite fraction") << encodeOutcome(DictationModelState(DictationModelDownloading{inf})) << "downloading._0";
        QTest::newRow("modifiers 2^63") << encodeOutcome(Hotkey{1, kMaxModifiers + 1, false, QString()}) << "modifiers";
        QTest::newRow("one bad entry fails the list")
            << encodeOutcome(QList<DictationEntry>{entry(0, 1), entry(0, nan)}) << "[1].seconds";
        QTest::newRow("a null UUID is still a UUID")
            << encodeOutcome(DictationEntry{QUuid(), kReference, QString(), 1}) << "ok";
    }
    void encodingFailures()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, expected);
        QCOMPARE(outcome, expected);
    }
};

QTEST_GUILESS_MAIN(DictationJsonTest)
#include "DictationJsonTest.moc"
