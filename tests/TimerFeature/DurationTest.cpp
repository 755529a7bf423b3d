#include "TimerFeature/DurationText.h"
#include "TimerFeature/TimerFormModel.h"

#include <QSignalSpy>
#include <QTest>

using OptSeconds = std::optional<qint64>;
Q_DECLARE_METATYPE(OptSeconds)

using TimerFeature::clockText;
using TimerFeature::parseDuration;

class DurationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<OptSeconds>("expected");
        const OptSeconds none;
        const struct
        {
            const char *typed;
            OptSeconds expected;
        } rows[] = {
            // the three forms
            {"25", 1500},
            {"25m", 1500},
            {"25M", 1500},
            {"25:00", 1500},
            {"  25m\t", 1500},
            {"1:30", 90},
            {"1:30:00", 5400},
            {"01:02:03", 3723},
            {"1:90", 150},
            {"1h 22m 32s", 4952},
            {"1h22m32s", 4952},
            {"1H 22M 32S", 4952},
            {"1h\n22m 32s", 4952}, // any whitespace between terms, line breaks too
            {"25m\n", 1500},
            {"90m", 5400},
            {"1h30m", 5400},
            {"2h 5s", 7205},
            {"1s", 1},
            {"23:59:59", 86399},
            {"23h 59m 59s", 86399},
            {"1439", 86340},
            {"000001", 60},
            {"999999s", none}, // six digits, but beyond a day
            // out of range
            {"0", none},
            {"0m", none},
            {"0:00", none},
            {"24:00:00", none},
            {"24h", none},
            {"1440", none},
            // not the grammar
            {"0000001", none},
            {":30", none},
            {"1:", none},
            {"1::2", none},
            {"1:2:3:4", none},
            {"90 m", none},
            {"1 h", none},
            {"1h 30", none},
            {"30m 1h", none},
            {"1h 1h", none},
            {"1m 2m", none},
            {"1.5h", none},
            {"1hr", none},
            {"-5", none},
            {"+5", none},
            {"\u0662\u0665", none}, // Arabic-Indic digits are not digits here
            {"1 :30", none},
            {"\n25", none}, // only spaces and tabs are trimmed
            {"", none},
            {"   ", none},
        };
        for (const auto &row : rows)
            QTest::newRow(row.typed[0] ? row.typed : "(empty)") << QString::fromUtf8(row.typed) << row.expected;
    }
    void parse()
    {
        QFETCH(QString, typed);
        QFETCH(OptSeconds, expected);
        QCOMPARE(parseDuration(typed), expected);
    }

    void clockTextOfWholeSeconds_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("0") << qint64(0) << "00:00";
        QTest::newRow("45") << qint64(45) << "00:45";
        QTest::newRow("59") << qint64(59) << "00:59";
        QTest::newRow("300") << qint64(300) << "05:00";
        QTest::newRow("1500") << qint64(1500) << "25:00";
        QTest::newRow("3599") << qint64(3599) << "59:59";
        QTest::newRow("3600") << qint64(3600) << "1:00:00";
        QTest::newRow("5400") << qint64(5400) << "1:30:00";
        QTest::newRow("86399") << qint64(86399) << "23:59:59";
        QTest::newRow("negative") << qint64(-5) << "00:00";
    }
    void clockTextOfWholeSeconds()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(clockText(seconds), expected);
    }

    // Typing starts from the clock's text, so every length the form can hold must read back.
    void everyLengthReadsBackFromItsClockText()
    {
        for (qint64 s = TimerFormModel::minimumSeconds; s <= TimerFormModel::maximumSeconds; ++s) {
            const auto back = parseDuration(clockText(s));
            if (back != s)
                QFAIL(qPrintable(QStringLiteral("%1 → %2 → %3").arg(s).arg(clockText(s)).arg(back ? *back : -1)));
        }
    }

    void formStartsAtTwentyFiveMinutesAndDraftsOnlyTheLength()
    {
        TimerFormModel form;
        QCOMPARE(form.seconds(), 1500);
        QVERIFY(!form.isStopwatch());
        const SessionDraft draft = form.draft();
        QCOMPARE(draft.plannedDuration, std::optional<double>(1500.0));
        QVERIFY(!draft.name && !draft.input && !draft.todoID);
    }

    void stopwatchKeepsTheLengthForLater()
    {
        TimerFormModel form;
        form.setSeconds(2700);
        form.setIsStopwatch(true);
        QCOMPARE(form.draft().plannedDuration, std::nullopt);
        QCOMPARE(form.seconds(), 2700);
        form.setIsStopwatch(false);
        QCOMPARE(form.draft().plannedDuration, std::optional<double>(2700.0));
    }

    // Observers hear real changes only, and the form never holds a length outside a day.
    void notifiesOnlyRealChangesAndRefusesLengthsOutsideADay()
    {
        TimerFormModel form;
        QSignalSpy seconds(&form, &TimerFormModel::secondsChanged);
        QSignalSpy stopwatch(&form, &TimerFormModel::isStopwatchChanged);
        form.setSeconds(1500);
        form.setIsStopwatch(false);
        form.setSeconds(0);
        form.setSeconds(86400);
        QCOMPARE(seconds.size(), 0);
        QCOMPARE(stopwatch.size(), 0);
        QCOMPARE(form.seconds(), 1500);
        form.setSeconds(86399);
        form.setIsStopwatch(true);
        QCOMPARE(seconds.size(), 1);
        QCOMPARE(stopwatch.size(), 1);
    }
};

QTEST_GUILESS_MAIN(DurationTest)
#include "DurationTest.moc"
