// The hot-key tap on a real X server (a private Xvfb with openbox, see private-session.sh):
// keys typed through XTest, a window of this test shows which of them reached it.
#include "Domain/HotkeyKeys.h"
#include "Dictation/X11KeyTap.h"
#include "X11KeySender.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QWidget>

using namespace HotkeyKeys;

namespace {

// Writes down each key press it gets: "alt+d", "shift+d", "super+c", "esc", "a" (modifier keys
// on their own are left out).
class KeyLog : public QWidget
{
public:
    QStringList keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->isAutoRepeat() || (event->text().isEmpty() && event->key() != Qt::Key_Escape))
            return;
        QString name = event->key() == Qt::Key_Escape ? QStringLiteral("esc")
                                                      : QKeySequence(event->key()).toString().toLower();
        if (event->modifiers() & Qt::ShiftModifier)
            name.prepend("shift+");
        if (event->modifiers() & Qt::AltModifier)
            name.prepend("alt+");
        if (event->modifiers() & Qt::MetaModifier)
            name.prepend("super+");
        keys << name;
    }
};

} // namespace

class X11KeyTapTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void ordinaryHotkey_data();
    void ordinaryHotkey();
    void modifierOnlyHotkey();
    void escapeWhileRecording();
    void removedTapLetsKeysThrough();
    void noDisplay();

private:
    // Sends the keys and then "z", and waits until the window has the "z".
    void type(const QString &events);

    KeyLog m_window;
    X11KeySender m_keys;
    QStringList m_calls;
    KeyTapCallbacks callbacks()
    {
        return {[this] { m_calls << "down"; }, [this] { m_calls << "up"; }, [this] { m_calls << "escape"; },
                [this] { m_calls << "chord"; }};
    }
};

void X11KeyTapTest::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display; runs through private-session.sh");
    m_window.resize(200, 100);
    m_window.show();
    m_window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&m_window));
}

void X11KeyTapTest::type(const QString &events)
{
    m_window.keys.clear();
    QVERIFY(m_keys.send(events + " +z -z"));
    QTRY_VERIFY(!m_window.keys.isEmpty() && m_window.keys.last() == "z");
    m_window.keys.removeLast();
}

void X11KeyTapTest::ordinaryHotkey_data()
{
    QTest::addColumn<QString>("lock");
    QTest::newRow("no lock") << QString();
    QTest::newRow("caps lock on") << "Caps_Lock";
    QTest::newRow("num lock on") << "Num_Lock";
}

void X11KeyTapTest::ordinaryHotkey()
{
    QFETCH(QString, lock);
    auto tap = X11KeyTapInstaller().install(Hotkey{'d', altFlag, false, "Alt D"}, callbacks());
    QVERIFY(tap);
    m_calls.clear();
    const QString toggle = lock.isEmpty() ? QString() : QStringLiteral("+%1 -%1 ").arg(lock);
    // Openbox keeps Super+d and Alt+Escape for itself: the other shortcut here is Shift+d.
    type(toggle + "+a -a +Alt_L +d -d -Alt_L +Shift_L +d -d -Shift_L +d -d " + toggle);
    QTRY_COMPARE(m_calls.join(' '), QStringLiteral("down up"));
    QCOMPARE(m_window.keys, (QStringList{"a", "shift+d", "d"}));
}

void X11KeyTapTest::modifierOnlyHotkey()
{
    auto tap = X11KeyTapInstaller().install(Hotkey{superRightKey, superFlag, true, "Right Super"}, callbacks());
    QVERIFY(tap);
    m_calls.clear();
    type("+Super_L +c -c -Super_L +Super_R +c -c -Super_R");
    QTRY_COMPARE(m_calls.join(' '), QStringLiteral("down chord up"));
    QCOMPARE(m_window.keys, (QStringList{"super+c", "super+c"}));
}

void X11KeyTapTest::escapeWhileRecording()
{
    auto tap = X11KeyTapInstaller().install(Hotkey{'d', altFlag, false, "Alt D"}, callbacks());
    QVERIFY(tap);
    m_calls.clear();
    tap->setRecording(true);
    type("+Escape -Escape +Control_L +Escape -Escape -Control_L");
    QTRY_COMPARE(m_calls.join(' '), QStringLiteral("escape escape"));
    QCOMPARE(m_window.keys, QStringList{});

    tap->setRecording(false);
    m_calls.clear();
    type("+Escape -Escape");
    QTRY_COMPARE(m_calls.join(' '), QStringLiteral("escape"));
    QCOMPARE(m_window.keys, QStringList{"esc"});
}

void X11KeyTapTest::removedTapLetsKeysThrough()
{
    auto tap = X11KeyTapInstaller().install(Hotkey{'d', altFlag, false, "Alt D"}, callbacks());
    QVERIFY(tap);
    tap.reset();
    m_calls.clear();
    type("+Alt_L +d -d -Alt_L");
    QCOMPARE(m_window.keys, QStringList{"alt+d"});
    QCOMPARE(m_calls, QStringList{});

    // A second tap on the same key while the first one holds it cannot grab it.
    auto first = X11KeyTapInstaller().install(Hotkey{'d', altFlag, false, "Alt D"}, callbacks());
    QVERIFY(first);
    X11KeyTapInstaller second;
    QVERIFY(!second.install(Hotkey{'d', altFlag, false, "Alt D"}, callbacks()));
    QVERIFY2(second.lastError().contains("holds the hot key"), qPrintable(second.lastError()));
}

void X11KeyTapTest::noDisplay()
{
    X11KeyTapInstaller installer(":4711");
    QVERIFY(!installer.install(Hotkey{'d', altFlag, false, "Alt D"}, callbacks()));
    QVERIFY2(installer.lastError().contains("no X11 display"), qPrintable(installer.lastError()));
}

QTEST_MAIN(X11KeyTapTest)
#include "X11KeyTapTest.moc"
