#include "Domain/DictationValues.h"

#include <QTest>

#include <limits>

class DictationValuesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void modelStateEquality()
    {
        using S = DictationModelState;
        QVERIFY(S(DictationModelDownloading{0.5}) == S(DictationModelDownloading{0.5}));
        QVERIFY(S(DictationModelDownloading{0.5}) != S(DictationModelDownloading{0.25}));
        QVERIFY(S(DictationModelMissing{}) != S(DictationModelReady{}));
        const S nan = DictationModelDownloading{std::numeric_limits<double>::quiet_NaN()};
        QVERIFY(nan != nan);
    }

    void stateEquality()
    {
        using S = DictationState;
        const QDateTime t(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
        QVERIFY(S(DictationDone{"hi", true}) != S(DictationDone{"hi", false}));
        QVERIFY(S(DictationDone{"hi", true}) == S(DictationDone{"hi", true}));
        QVERIFY(S(DictationFailed{DictationError{"mic"}}) == S(DictationFailed{DictationError{"mic"}}));
        QVERIFY(S(DictationFailed{DictationError{"mic"}}) != S(DictationFailed{DictationError{"disk"}}));
        QVERIFY(S(DictationFailed{DictationNoSpeech{}}) != S(DictationFailed{DictationNoMicrophone{}}));
        QVERIFY(S(DictationListening{t}) == S(DictationListening{t}));
        QVERIFY(S(DictationListening{t}) != S(DictationListening{t.addMSecs(1)}));
        QVERIFY(S(DictationIdle{}) != S(DictationTranscribing{}));
    }
};

QTEST_GUILESS_MAIN(DictationValuesTest)
#include "DictationValuesTest.moc"
