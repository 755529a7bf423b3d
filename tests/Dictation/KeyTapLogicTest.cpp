#include "Domain/HotkeyKeys.h"
#include "Dictation/KeyTapLogic.h"
#include "KeyNames.h"

#include <QTest>

using namespace HotkeyKeys;

class KeyTapLogicTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void decisionTable_data();
    void decisionTable();
};

// Each row: the hot key, whether a recording runs, a sequence of presses (+key) and releases
// (-key), what the tap reports and, per event, whether it passes (p) or is swallowed (s).
void KeyTapLogicTest::decisionTable_data()
{
    QTest::addColumn<Hotkey>("hotkey");
    QTest::addColumn<bool>("recording");
    QTest::addColumn<QString>("events");
    QTest::addColumn<QString>("reported");
    QTest::addColumn<QString>("verdicts");

    const Hotkey altD{'d', altFlag, false, "Alt D"};
    const Hotkey superR{superRightKey, superFlag, true, "Right Super"};
    const Hotkey f5{0xffc2, 0, false, "F5"};

    QTest::newRow("alt-d reported once, repeats and release swallowed")
        << altD << false << "+Alt_L +d +d +d -d -Alt_L" << "down up" << "pssssp";
    QTest::newRow("plain d and super-d pass")
        << altD << false << "+d -d +Super_L +d -d -Super_L" << "" << "pppppp";
    QTest::newRow("alt-shift-d is another shortcut")
        << altD << false << "+Alt_L +Shift_L +d -d" << "" << "pppp";
    QTest::newRow("right alt counts as alt; caps lock is ignored")
        << altD << false << "+Caps_Lock +Alt_R +d -d" << "down up" << "ppss";
    QTest::newRow("a stored capital matches the key")
        << Hotkey{'D', altFlag, false, "Alt D"} << false << "+Alt_L +d -d" << "down up" << "pss";
    QTest::newRow("modifiers released before the key: its release still ends the press")
        << altD << false << "+Alt_L +d -Alt_L -d" << "down up" << "psps";
    QTest::newRow("a release without a reported press passes")
        << altD << false << "+d -d" << "" << "pp";
    QTest::newRow("function key alone")
        << f5 << false << "+F5 -F5 +Shift_L +F5" << "down up" << "sspp";

    QTest::newRow("right super down and up pass")
        << superR << false << "+Super_R -Super_R" << "down up" << "pp";
    QTest::newRow("super-c while right super held is a chord, c passes")
        << superR << false << "+Super_R +c +c -c -Super_R" << "down chord chord up" << "ppppp";
    QTest::newRow("left super is not right super")
        << superR << false << "+Super_L +c -c -Super_L" << "" << "pppp";
    QTest::newRow("another modifier while held is no chord")
        << superR << false << "+Super_R +Shift_L -Shift_L -Super_R" << "down up" << "pppp";
    QTest::newRow("keys after the release are no chord")
        << superR << false << "+Super_R -Super_R +c" << "down up" << "ppp";

    QTest::newRow("escape while recording is swallowed")
        << altD << true << "+Escape -Escape +Control_L +Escape" << "escape escape" << "spps";
    QTest::newRow("escape otherwise passes")
        << altD << false << "+Escape -Escape" << "escape" << "pp";
    QTest::newRow("escape during a modifier-only hot key is a chord and an escape")
        << superR << true << "+Super_R +Escape" << "down chord escape" << "ps";
}

void KeyTapLogicTest::decisionTable()
{
    QFETCH(Hotkey, hotkey);
    QFETCH(bool, recording);
    QFETCH(QString, events);
    QFETCH(QString, reported);
    QFETCH(QString, verdicts);

    QStringList calls;
    KeyTapLogic logic(hotkey, KeyTapCallbacks{[&] { calls << "down"; }, [&] { calls << "up"; },
                                              [&] { calls << "escape"; }, [&] { calls << "chord"; }});
    logic.setRecording(recording);
    QString seen;
    for (const QString &event : events.split(' ')) {
        const quint32 key = keysymNamed(event.mid(1));
        const auto verdict = event.startsWith('+') ? logic.press(key) : logic.release(key);
        seen += verdict == KeyTapLogic::Verdict::swallow ? 's' : 'p';
    }
    QCOMPARE(calls.join(' '), reported);
    QCOMPARE(seen, verdicts);
}

QTEST_GUILESS_MAIN(KeyTapLogicTest)
#include "KeyTapLogicTest.moc"
