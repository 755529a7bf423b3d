#include "SettingsRig.h"

#include "SettingsFeature/DictationConfig.h"
#include "SettingsFeature/DictationHistory.h"
#include "SettingsFeature/DictationSettings.h"
#include "SettingsFeature/HotkeyRecorder.h"
#include "SettingsFeature/PasteHandOff.h"
#include "SettingsFeature/SwitchRow.h"
#include "SettingsFeature/WidgetsPane.h"

#include <QApplication>
#include <QCoroSignal>
#include <QClipboard>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QShortcut>
#include <QSignalSpy>
#include <QToolButton>

namespace {

using namespace HotkeyKeys;

struct Step
{
    bool press;
    quint32 keysym;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

constexpr quint32 superL = 0xffeb, superR = 0xffec, shiftL = 0xffe1, capsLock = 0xffe5, f1 = 0xffbe;

QList<Step> click(quint32 keysym, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return {{true, keysym, modifiers}, {false, keysym, modifiers}};
}

// Day N of March 2026 at hh:mm, local time.
QDateTime at(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute), QTimeZone::systemTimeZone()).toUTC();
}

DictationEntry entry(const QString &text, const QDateTime &date)
{
    return DictationEntry{QUuid::createUuid(), date, text, 2.5};
}

// The history, the actions counted, as the settings instance's owner would fill them.
struct DictationRig : SettingsRig
{
    QList<QUuid> deleted, pasted;
    int removals = 0, clears = 0;
    std::function<void()> duringPaste;
    DictationSettings settings;

    explicit DictationRig(QList<DictationEntry> history = {}, QList<AccessItem> access = {})
        : settings(DictationSettingsInputs{
              access, QStringLiteral("120 MB"), history, [this] { ++removals; },
              [this](const QUuid &id) { deleted << id; }, [this](const QUuid &id) {
                  pasted << id;
                  if (duringPaste)
                      duringPaste();
              },
              [this] { ++clears; }})
    {
        // The clock stands on 5 March 2026, mid-afternoon local time.
        clock.set(at(5, 15));
    }
};

QPushButton *messageButton(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return qobject_cast<QPushButton *>(b);
    }
    return nullptr;
}

QAction *menuAction(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

void hover(QWidget *w)
{
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(w, &enter);
}

// A picture of a settings window or page as the desktop shows it: on the window's background.
void saveSettingsShot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("NUVEK_SHOTS");
    if (dir.isEmpty())
        return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    w->setAutoFillBackground(true);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QString titleOf(QAbstractButton *b)
{
    return b->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

}

class Gate : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void opened();
};

// A request that is answered when its gate opens.
QCoro::Task<> ask(QStringList &log, Gate &gate, QString id)
{
    log << id + QStringLiteral(" asked");
    co_await qCoro(&gate, &Gate::opened);
    log << id + QStringLiteral(" answered");
}

Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(HotkeyCapture::Outcome)
Q_DECLARE_METATYPE(std::optional<Hotkey>)

class DictationPagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // --- the hot-key recorder ------------------------------------------------------------------

    void capture_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<HotkeyCapture::Outcome>("last");
        QTest::addColumn<std::optional<Hotkey>>("recorded");
        using O = HotkeyCapture::Outcome;
        const auto key = [](quint32 code, quint64 mods, bool alone, const char *label) {
            return std::optional<Hotkey>(Hotkey{quint16(code), mods, alone, QString::fromUtf8(label)});
        };
        QTest::newRow("shift-super-K") << QList<Step>{{true, 'K', Qt::ShiftModifier | Qt::MetaModifier}} << O::recorded
                                       << key('k', shiftFlag | superFlag, false, "Shift+Super+K");
        QTest::newRow("alt-space") << QList<Step>{{true, 0x20, Qt::AltModifier}} << O::recorded
                                   << key(0x20, altFlag, false, "Alt+Space");
        QTest::newRow("ctrl-return") << QList<Step>{{true, 0xff0d, Qt::ControlModifier}} << O::recorded
                                     << key(0xff0d, controlFlag, false, "Ctrl+Return");
        QTest::newRow("all four, in label order")
            << QList<Step>{{true, 'j', Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier}}
            << O::recorded << key('j', modifierMask, false, "Ctrl+Alt+Shift+Super+J");
        QTest::newRow("F5 alone") << QList<Step>{{true, f1 + 4}} << O::recorded << key(f1 + 4, 0, false, "F5");
        QTest::newRow("F20 alone") << QList<Step>{{true, f1 + 19}} << O::recorded << key(f1 + 19, 0, false, "F20");
        QTest::newRow("F21 alone") << QList<Step>{{true, f1 + 20}} << O::refused << std::optional<Hotkey>();
        QTest::newRow("A alone") << QList<Step>{{true, 'a'}} << O::refused << std::optional<Hotkey>();
        QTest::newRow("tab alone") << QList<Step>{{true, 0xff09}} << O::refused << std::optional<Hotkey>();
        QTest::newRow("escape") << QList<Step>{{true, escapeKey}} << O::cancelled << std::optional<Hotkey>();
        QTest::newRow("super-escape") << QList<Step>{{true, escapeKey, Qt::MetaModifier}} << O::cancelled
                                      << std::optional<Hotkey>();
        QTest::newRow("right super alone") << click(superR) << O::recorded
                                           << key(superR, superFlag, true, "Right Super");
        QTest::newRow("left ctrl alone") << click(0xffe3) << O::recorded << key(0xffe3, controlFlag, true, "Left Ctrl");
        QTest::newRow("left super, left shift, both up")
            << QList<Step>{{true, superL}, {true, shiftL, Qt::MetaModifier}, {false, shiftL}, {false, superL}} << O::none
            << std::optional<Hotkey>();
        QTest::newRow("caps lock") << click(capsLock) << O::none << std::optional<Hotkey>();
        QTest::newRow("caps lock between a press and release of super")
            << QList<Step>{{true, superR}, {true, capsLock}, {false, capsLock}, {false, superR}} << O::recorded
            << key(superR, superFlag, true, "Right Super");
        QTest::newRow("release of an ordinary key") << QList<Step>{{false, 'k', Qt::ControlModifier}} << O::none
                                                    << std::optional<Hotkey>();
    }
    void capture()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(HotkeyCapture::Outcome, last);
        QFETCH(std::optional<Hotkey>, recorded);
        HotkeyCapture capture;
        HotkeyCapture::Outcome outcome = HotkeyCapture::Outcome::none;
        for (const Step &s : steps)
            outcome = capture.feed(HotkeyKey{s.press, s.keysym, 0, s.modifiers});
        QCOMPARE(outcome, last);
        QCOMPARE(capture.recorded(), recorded);
    }

    // Platforms without native key codes: the keysym comes from Qt's key.
    void keysymFromQtKey()
    {
        const QKeyEvent k(QEvent::KeyPress, Qt::Key_K, Qt::ControlModifier, QStringLiteral("\x0b"));
        QCOMPARE(HotkeyKey::from(k).keysym, quint32('k'));
        const QKeyEvent native(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, 50, 0xffe2, 0);
        QCOMPARE(HotkeyKey::from(native).keysym, quint32(0xffe2));
    }

    void recorderCapturesTheApplicationsKeys()
    {
        SettingsRig rig;
        int recorded = 0;
        QWidget window;
        auto *recorder = new HotkeyRecorder([&] { return rig.preferences.dictationHotkey(); },
                                            [&](const std::optional<Hotkey> &k) { rig.preferences.setDictationHotkey(k); },
                                            [&] { ++recorded; }, false, &window);
        bool closed = false;
        auto *closeKey = new QShortcut(QKeySequence::Close, &window);
        connect(closeKey, &QShortcut::activated, &window, [&] { closed = true; });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(recorder->text(), QStringLiteral("Record Hotkey"));

        QTest::mouseClick(recorder, Qt::LeftButton);
        QVERIFY(recorder->isCapturing());
        QCOMPARE(recorder->text(), QStringLiteral("Press a key…"));
        QTest::keyClick(&window, Qt::Key_A);
        QVERIFY(recorder->isRecording()); // refused: it beeps and goes on
        QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!closed); // the shortcut never saw it
        QCOMPARE(rig.preferences.dictationHotkey()->label, QStringLiteral("Ctrl+W"));
        QCOMPARE(recorded, 1);
        QVERIFY(!recorder->isCapturing());
        QCOMPARE(recorder->text(), QStringLiteral("Ctrl+W"));

        // Escape and a second click end a capture without a change.
        QTest::mouseClick(recorder, Qt::LeftButton);
        QTest::keyClick(&window, Qt::Key_Escape, Qt::MetaModifier);
        QVERIFY(!recorder->isRecording());
        QTest::mouseClick(recorder, Qt::LeftButton);
        QTest::mouseClick(recorder, Qt::LeftButton);
        QVERIFY(!recorder->isCapturing());
        QCOMPARE(rig.preferences.dictationHotkey()->label, QStringLiteral("Ctrl+W"));
        QCOMPARE(recorded, 1);

        // Keys reach the window again, and hiding ends a capture.
        QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(closed);
        recorder->setRecording(true);
        recorder->hide();
        QVERIFY(!recorder->isRecording());
        QVERIFY(!recorder->isCapturing());
    }

    // --- the history ---------------------------------------------------------------------------

    void historyGroupsByDayAndSearches()
    {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const QList<DictationEntry> history{entry("Buy milk", at(5, 14)), entry("call MUM", at(5, 9)),
                                            entry("Milk again", at(4, 23, 59)), entry("Old one", at(2, 8))};
        const QList<DictationDayGroup> all = DictationHistoryList::group(history, QString(), zone);
        QCOMPARE(all.size(), 3);
        QCOMPARE(all[0].day, QDate(2026, 3, 5));
        QCOMPARE(all[0].entries, history.mid(0, 2));
        QCOMPARE(all[1].entries, history.mid(2, 1));
        QCOMPARE(all[2].day, QDate(2026, 3, 2));

        const QList<DictationDayGroup> milk = DictationHistoryList::group(history, QStringLiteral("MILK"), zone);
        QCOMPARE(milk.size(), 2);
        QCOMPARE(milk[0].entries, {history[0]});
        QCOMPARE(milk[1].entries, {history[2]});
        QCOMPARE(DictationHistoryList::group(history, QStringLiteral("mum"), zone).value(0).entries, {history[1]});
        // One space is a search: only texts with a space.
        QCOMPARE(DictationHistoryList::group({entry("word", at(5, 1))}, QStringLiteral(" "), zone).size(), 0);
        // Groups follow history order: a day that comes back starts a group of its own.
        QCOMPARE(DictationHistoryList::group({history[0], history[3], history[1]}, QString(), zone).size(), 3);

        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QDate today(2026, 3, 5);
        QCOMPARE(DictationHistoryList::dayTitle(today, today, us), QStringLiteral("TODAY"));
        QCOMPARE(DictationHistoryList::dayTitle(today.addDays(-1), today, us), QStringLiteral("YESTERDAY"));
        QCOMPARE(DictationHistoryList::dayTitle(QDate(2025, 7, 14), today, us), QStringLiteral("MONDAY, JULY 14"));
        // Other days follow the locale's order and punctuation.
        QCOMPARE(DictationHistoryList::dayTitle(QDate(2025, 7, 14), today, QLocale(QLocale::German, QLocale::Germany)),
                 QStringLiteral("MONTAG, 14. JULI"));
        // Hours and minutes only, also where the locale's short time has seconds.
        QCOMPARE(DictationHistoryList::timeText(at(5, 9, 41), us).simplified(), QStringLiteral("9:41 AM"));
        QCOMPARE(DictationHistoryList::timeText(at(5, 9, 41), QLocale::c()), QStringLiteral("09:41"));
    }

    void separators_data()
    {
        QTest::addColumn<int>("hovered"); // -1: none
        QTest::addColumn<QList<bool>>("lines");
        QTest::newRow("no pointer") << -1 << QList<bool>{false, true, true};
        QTest::newRow("over the second") << 1 << QList<bool>{false, false, false};
        QTest::newRow("over the first") << 0 << QList<bool>{false, false, true};
        QTest::newRow("over the third") << 2 << QList<bool>{false, true, false};
    }
    void separators()
    {
        QFETCH(int, hovered);
        QFETCH(QList<bool>, lines);
        const QList<DictationEntry> day{entry("a", at(5, 3)), entry("b", at(5, 2)), entry("c", at(5, 1))};
        const std::optional<QUuid> over = hovered < 0 ? std::nullopt : std::optional(day[hovered].id);
        QList<bool> shown;
        for (int i = 0; i < day.size(); ++i)
            shown << DictationHistoryList::separatorAbove(day, i, over);
        QCOMPARE(shown, lines);
    }

    void historyPage()
    {
        const QList<DictationEntry> history{entry("Buy milk", at(5, 14)), entry("call mum", at(5, 9)),
                                            entry("Dentist at noon", at(4, 10)), entry("Old one", at(1, 8))};
        DictationRig rig(history);
        DictationHistory page(rig.settings, rig.clock);
        page.resize(500, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.dayTitles(), (QStringList{"TODAY", "YESTERDAY",
                                                DictationHistoryList::dayTitle(QDate(2026, 3, 1), QDate(2026, 3, 5), QLocale())}));
        QCOMPARE(page.rows().size(), 4);
        QCOMPARE(page.countLabel()->text(), QStringLiteral("4 dictations · kept for 30 days · text only"));
        saveSettingsShot(page.window(), QStringLiteral("settings-history"));

        // Hover: the second row's actions show and the hairlines beside it go.
        hover(page.rows()[1]);
        QVERIFY(page.rows()[1]->actionsVisible());
        QVERIFY(!page.rows()[0]->actionsVisible());
        QVERIFY(!page.rows()[1]->separator());

        // A click on the text copies exactly that text; the checkmark shows for 1 s, actions too.
        QTest::mouseClick(page.rows()[0]->textLabel(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Buy milk"));
        QVERIFY(page.rows()[0]->isCopied());
        QVERIFY(page.rows()[0]->actionsVisible());
        rig.clock.advance(1);
        QVERIFY(!page.rows()[0]->isCopied());
        QVERIFY(!page.rows()[0]->actionsVisible());

        // Delete asks nothing and calls the owner; the row stays until the owner has the new list.
        std::unique_ptr<QMenu> menu(page.rows()[2]->makeMenu(nullptr));
        QCOMPARE(menu->actions().size(), 4);
        QVERIFY(menu->actions()[2]->isSeparator());
        menuAction(menu.get(), QStringLiteral("Delete"))->trigger();
        QCOMPARE(rig.deleted, QList<QUuid>{history[2].id});
        QCOMPARE(page.rows().size(), 4);
        rig.settings.setHistory(QList<DictationEntry>{history[0], history[1], history[3]});
        QCOMPARE(page.rows().size(), 3);
        QCOMPARE(page.dayTitles().size(), 2);

        // A search that matches nothing hides the list; the footer still counts everything.
        QTest::keyClicks(page.searchField(), QStringLiteral("MILK"));
        QCOMPARE(page.rows().size(), 1);
        QTest::keyClicks(page.searchField(), QStringLiteral("zzz"));
        QVERIFY(page.listBox()->isHidden());
        QCOMPARE(page.countLabel()->text(), QStringLiteral("3 dictations · kept for 30 days · text only"));
        QVERIFY(page.clearButton()->isEnabled());

        // Clear asks first.
        QTest::mouseClick(page.clearButton(), Qt::LeftButton);
        QPointer<QMessageBox> box = page.clearConfirmation();
        QVERIFY(box);
        QCOMPARE(box->text(), QStringLiteral("Clear the dictation history?"));
        QCOMPARE(rig.clears, 0);
        messageButton(box, QStringLiteral("Clear History"))->click();
        QCOMPARE(rig.clears, 1);
        rig.settings.setHistory({});
        QCOMPARE(page.countLabel()->text(), QStringLiteral("0 dictations · kept for 30 days · text only"));
        QVERIFY(!page.clearButton()->isEnabled());
    }

    void historyNotifiesOnlyOnChange()
    {
        const QList<DictationEntry> history{entry("a", at(5, 3)), entry("b", at(5, 2))};
        DictationRig rig(history);
        QSignalSpy changed(&rig.settings, &DictationSettings::historyChanged);
        rig.settings.setHistory(history);
        QCOMPARE(changed.size(), 0);
        rig.settings.setHistory({history[1], history[0]});
        QCOMPARE(changed.size(), 1);
        DictationEntry edited = history[0];
        edited.text = QStringLiteral("A");
        rig.settings.setHistory({edited, history[0]});
        QCOMPARE(changed.size(), 2);
    }

    // "Paste Again" from the settings window: the paste must not land in the settings window.
    void pasteAgainGivesTheKeyboardBackFirst()
    {
        const QList<DictationEntry> history{entry("Hello there", at(5, 14))};
        DictationRig rig(history);
        QWidget other; // the window the user came from
        other.resize(200, 100);
        other.show();
        SettingsWindowController controller(rig.inputs(false, &rig.settings));
        controller.show(SettingsPage::widgets);
        QWidget *window = controller.window();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));

        auto *page = new DictationHistory(rig.settings, rig.clock, window);
        page->show();
        bool settingsActiveAtPaste = true;
        rig.duringPaste = [&] { settingsActiveAtPaste = window->isActiveWindow(); };
        std::unique_ptr<QMenu> menu(page->rows()[0]->makeMenu(nullptr));
        menuAction(menu.get(), QStringLiteral("Paste Again"))->trigger();
        QVERIFY(window->windowState() & Qt::WindowMinimized);
        QVERIFY(page->pasteHandOff()->isPending());
        QVERIFY(rig.pasted.isEmpty()); // nothing goes while the settings window holds the keyboard

        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(rig.pasted, QList<QUuid>{history[0].id});
        QVERIFY(!settingsActiveAtPaste);
        QVERIFY(!page->pasteHandOff()->isPending());
    }

    void pasteAgainOnlyCopiesWhenTheKeyboardStays()
    {
        ManualClock clock;
        PasteHandOff handOff(clock);
        QWidget window;
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        int pastes = 0, copies = 0;
        handOff.run(&window, [&] { ++pastes; }, [&] { ++copies; });
        // The window is minimised but keeps the keyboard (no window manager takes it).
        window.showNormal();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        clock.advance(PasteHandOff::waitSeconds);
        QCOMPARE(pastes, 0);
        QCOMPARE(copies, 1);

        // Asked from a window that is not in front, the paste goes at once.
        QWidget background;
        handOff.run(&background, [&] { ++pastes; }, [&] { ++copies; });
        QCOMPARE(pastes, 1);
    }

    // --- the widgets pane and the dictation page -------------------------------------------

    void widgetsPaneFollowsTheModel()
    {
        DictationRig rig;
        WidgetsPane pane(rig.preferences, rig.settings, rig.clock);
        pane.resize(490, 600);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));

        // Missing: no accessory, a tap does nothing, the switch still stores.
        QVERIFY(pane.progress()->isHidden());
        QVERIFY(pane.hotkeyButton()->isHidden());
        pane.rowTapped();
        QCOMPARE(pane.depth(), 1);
        QTest::mouseClick(pane.dictationSwitch(), Qt::LeftButton);
        QVERIFY(rig.preferences.dictationOn());

        rig.preferences.setDictationModel(DictationModelDownloading{0.4});
        QVERIFY(pane.progress()->isVisible());
        QCOMPARE(pane.progress()->width(), 80);
        QCOMPARE(pane.progress()->value(), 400);
        QTest::mouseClick(pane.dictationRow(), Qt::LeftButton, {}, QPoint(200, 10));
        QCOMPARE(pane.depth(), 1);
        saveSettingsShot(&pane, QStringLiteral("settings-widgets-downloading"));

        // Ready while on and without a hot key: the page opens with the recorder capturing.
        rig.preferences.setDictationModel(DictationModelReady{});
        QCOMPARE(pane.depth(), 2);
        auto *page = qobject_cast<DictationConfig *>(pane.currentPage());
        QVERIFY(page);
        QVERIFY(page->recorder()->isRecording());
        QCOMPARE(pane.currentTitle(), QStringLiteral("Dictation"));
        pane.open(false); // a second push is ignored
        QCOMPARE(pane.depth(), 2);
        pane.pop();
        QCOMPARE(titleOf(pane.hotkeyButton()), QStringLiteral("Set hotkey ›"));

        rig.preferences.setDictationHotkey(Hotkey{0x20, altFlag, false, QStringLiteral("Alt+Space")});
        QCOMPARE(titleOf(pane.hotkeyButton()), QStringLiteral("Alt+Space ›"));
        saveSettingsShot(&pane, QStringLiteral("settings-widgets-ready"));
        QTest::mouseClick(pane.hotkeyButton(), Qt::LeftButton);
        QVERIFY(qobject_cast<DictationConfig *>(pane.currentPage())->recorder()->isRecording());
        pane.pop();
        QTest::mouseClick(pane.dictationRow(), Qt::LeftButton, {}, QPoint(200, 10));
        QCOMPARE(pane.depth(), 2);
        QVERIFY(!qobject_cast<DictationConfig *>(pane.currentPage())->recorder()->isRecording());
        pane.pop();

        // With a hot key stored, or with dictation off, a model becoming ready opens nothing.
        rig.preferences.setDictationModel(DictationModelMissing{});
        rig.preferences.setDictationModel(DictationModelReady{});
        QCOMPARE(pane.depth(), 1);
        rig.preferences.setDictationHotkey(std::nullopt);
        rig.preferences.setDictationOn(false);
        rig.preferences.setDictationModel(DictationModelMissing{});
        rig.preferences.setDictationModel(DictationModelReady{});
        QCOMPARE(pane.depth(), 1);
    }

    // The Widgets page of the window leads to the dictation page and from there to the history.
    void windowLeadsToDictationAndHistory()
    {
        DictationRig rig({entry("Buy milk", at(5, 14)), entry("Call the plumber about the kitchen sink", at(5, 9)),
                          entry("Dentist at noon", at(4, 10))});
        rig.preferences.setDictationOn(true);
        rig.preferences.setDictationModel(DictationModelReady{});
        rig.preferences.setDictationHotkey(Hotkey{0xffec, superFlag, true, QStringLiteral("Right Super")});
        rig.preferences.setDictationWords({{"new kernel", "Nuvek"}});
        SettingsWindowController controller(rig.inputs(false, &rig.settings));
        controller.show(SettingsPage::widgets);
        auto *pane = qobject_cast<WidgetsPane *>(controller.view()->currentPage());
        QVERIFY(pane);
        saveSettingsShot(controller.window(), QStringLiteral("settings-window-widgets"));

        QTest::mouseClick(pane->hotkeyButton(), Qt::LeftButton);
        auto *page = qobject_cast<DictationConfig *>(pane->currentPage());
        QVERIFY(page);
        page->recorder()->setRecording(false);
        saveSettingsShot(controller.window(), QStringLiteral("settings-window-dictation"));
        QTest::mouseClick(page->historyLink(), Qt::LeftButton);
        auto *history = qobject_cast<DictationHistory *>(pane->currentPage());
        QVERIFY(history);
        QCOMPARE(pane->currentTitle(), QStringLiteral("History"));
        QCOMPARE(pane->depth(), 3);
        hover(history->rows()[1]);
        saveSettingsShot(controller.window(), QStringLiteral("settings-window-history"));
        QTest::mouseClick(pane->backButton(), Qt::LeftButton);
        QCOMPARE(pane->depth(), 2);
    }

    // After a key is recorded, the permissions not yet asked are asked one after the other.
    void recordingAHotkeyAsksPermissionsInTurn()
    {
        Gate first, second;
        QStringList log;
        AccessStatus status = AccessStatus::notAsked;
        const auto item = [&](const QString &id, Gate &gate) {
            AccessItem a;
            a.id = id;
            a.name = id;
            a.status = [&] { return status; };
            a.request = [&log, &gate, id]() -> QCoro::Task<> { return ask(log, gate, id); };
            return a;
        };
        AccessItem granted = item(QStringLiteral("granted"), first);
        granted.status = [] { return AccessStatus::granted; };
        DictationRig rig({}, {item(QStringLiteral("mic"), first), granted, item(QStringLiteral("keys"), second)});
        QWidget window;
        auto *page = new DictationConfig({rig.preferences, rig.settings, true, {}}, rig.clock, &window);
        window.show();
        QVERIFY(page->recorder()->isCapturing());
        QTest::keyClick(&window, Qt::Key_F8);
        QCOMPARE(rig.preferences.dictationHotkey()->label, QStringLiteral("F8"));
        QCOMPARE(log, QStringList{"mic asked"});
        Q_EMIT first.opened();
        QTRY_COMPARE(log, (QStringList{"mic asked", "mic answered", "keys asked"}));
        Q_EMIT second.opened();
        QTRY_COMPARE(log.size(), 4);
    }

    void dictationPageEditsWordsAndRemovesTheModel()
    {
        DictationRig rig;
        rig.preferences.setDictationWords({{"a", "A"}, {"b", "B"}, {"c", "C"}});
        QWidget window;
        auto *page = new DictationConfig({rig.preferences, rig.settings, false, {}}, rig.clock, &window);
        window.resize(490, 640);
        page->resize(490, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(page->wordRows().size(), 3);

        // Typing stores after every letter, spaces kept; the field keeps its focus.
        QLineEdit *heard = page->wordRows()[1].heard;
        heard->setFocus();
        QTest::keyClicks(heard, QStringLiteral(" x"));
        QCOMPARE(rig.preferences.dictationWords()[1].heard, QStringLiteral("b x"));
        QCOMPARE(page->wordRows()[1].heard, heard);

        QTest::mouseClick(page->wordRows()[0].remove, Qt::LeftButton);
        QCOMPARE(rig.preferences.dictationWords(), (QList<DictationWord>{{"b x", "B"}, {"c", "C"}}));
        QTest::mouseClick(page->addWordButton(), Qt::LeftButton);
        QTest::mouseClick(page->addWordButton(), Qt::LeftButton);
        QCOMPARE(rig.preferences.dictationWords().size(), 4);
        QCOMPARE(rig.preferences.dictationWords()[3], DictationWord{});
        QCOMPARE(page->wordRows().size(), 4);
        saveSettingsShot(&window, QStringLiteral("settings-dictation"));

        QCOMPARE(titleOf(page->removeModelButton()), QStringLiteral("Remove model · 120 MB"));
        QTest::mouseClick(page->removeModelButton(), Qt::LeftButton);
        QVERIFY(page->removeConfirmation());
        QCOMPARE(rig.removals, 0);
        messageButton(page->removeConfirmation(), QStringLiteral("Remove"))->click();
        QCOMPARE(rig.removals, 1);
    }
};

QTEST_MAIN(DictationPagesTest)
#include "DictationPagesTest.moc"
