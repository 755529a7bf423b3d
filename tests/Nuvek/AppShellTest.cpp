// The application shell's parts on their own: the role decision, the status menu and the update
// state, the permission items, the notch shell's preferences and the window shortcuts.
#include "AppTestDoubles.h"
#include "Support/FakeCalendarService.h"
#include "Support/FakeLoginItem.h"

#include "Nuvek/AccessItems.h"
#include "Nuvek/AppDelegate.h"
#include "Nuvek/AppShellPreferences.h"
#include "Nuvek/MainMenu.h"
#include "Nuvek/NotchActions.h"
#include "Nuvek/StatusMenu.h"
#include "Platform/DefaultsStore.h"
#include "PreferencesStore/UserDefaultsPreferences.h"

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

#include <QCoro/QCoroTask>

class AppShellTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roleDecision_data();
    void roleDecision();
    void lastWindowRule_data();
    void lastWindowRule();
    void everyWindowCarriesNuvekIcon_data();
    void everyWindowCarriesNuvekIcon();

    void statusMenuWithoutUpdate();
    void statusMenuFollowsTheUpdater();
    void updateDotMetrics_data();
    void updateDotMetrics();
    void statusIconCarriesTheDotWhileAnUpdateWaits();

    void calendarItem();
    void calendarRequestSignsInAndDropsTheOutcome();
    void startAtLoginBinding();

    void shellPreferencesReadThrough();

    void mainMenuShortcuts();

    void callSetUpRunsTheGuideOfTheCallsBrowser_data();
    void callSetUpRunsTheGuideOfTheCallsBrowser();
};

namespace {

QStringList menuLines(QMenu &menu)
{
    QStringList lines;
    for (QAction *action : menu.actions()) {
        if (action->isSeparator()) {
            lines << QStringLiteral("---");
            continue;
        }
        QString line = action->text();
        if (!action->shortcut().isEmpty())
            line += QLatin1Char('\t') + action->shortcut().toString();
        if (!action->isEnabled())
            line += QStringLiteral(" (disabled)");
        lines << line;
    }
    return lines;
}

// Opens the menu as a user does, so it rebuilds itself, and closes it again.
QStringList openedMenuLines(QMenu &menu)
{
    menu.popup(QPoint(10, 10));
    const QStringList lines = menuLines(menu);
    menu.hide();
    return lines;
}

QAction *actionNamed(QMenu &menu, const QString &text)
{
    for (QAction *action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

}

void AppShellTest::roleDecision_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("settings");
    const QString program = QStringLiteral("/usr/bin/nuvek");
    QTest::newRow("plain launch") << QStringList{program} << false;
    QTest::newRow("--settings alone") << QStringList{program, QStringLiteral("--settings")} << true;
    QTest::newRow("--settings with a page") << QStringList{program, QStringLiteral("--settings"), QStringLiteral("About")} << true;
    QTest::newRow("--settings after other arguments")
        << QStringList{program, QStringLiteral("-x"), QStringLiteral("--settings")} << true;
    QTest::newRow("one dash") << QStringList{program, QStringLiteral("-settings")} << false;
    QTest::newRow("containing the option") << QStringList{program, QStringLiteral("--settings=About")} << false;
    QTest::newRow("other case") << QStringList{program, QStringLiteral("--Settings")} << false;
    QTest::newRow("sign-in redirect") << QStringList{program, QStringLiteral("com.example:/oauth2redirect?code=1")} << false;
}

void AppShellTest::roleDecision()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, settings);
    QCOMPARE(AppDelegate::settingsModeFor(arguments), settings);
}

void AppShellTest::lastWindowRule_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("quitsWithLastWindow");
    QTest::newRow("notch instance") << QStringList{QStringLiteral("nuvek")} << false;
    QTest::newRow("settings instance") << QStringList{QStringLiteral("nuvek"), QStringLiteral("--settings")} << true;
}

void AppShellTest::lastWindowRule()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, quitsWithLastWindow);
    QGuiApplication::setQuitOnLastWindowClosed(!quitsWithLastWindow);
    LaunchEnvironment environment;
    environment.arguments = arguments;
    AppDelegate delegate(environment);
    QCOMPARE(delegate.isSettingsMode(), quitsWithLastWindow);
    QCOMPARE(QGuiApplication::quitOnLastWindowClosed(), quitsWithLastWindow);
}

void AppShellTest::everyWindowCarriesNuvekIcon_data()
{
    lastWindowRule_data();
}

// Each role sets the icon as its delegate is made: a window and a message box made afterwards,
// with no icon of their own, show Nuvek's.
void AppShellTest::everyWindowCarriesNuvekIcon()
{
    QFETCH(QStringList, arguments);
    QApplication::setWindowIcon(QIcon());
    LaunchEnvironment environment;
    environment.arguments = arguments;
    AppDelegate delegate(environment);
    QWidget window;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Nuvek"), QStringLiteral("text"));
    // Both through a pixmap, as a window's icon is drawn.
    const QImage ours = QPixmap(QStringLiteral(":/icons/app.nuvek.Nuvek-48.png")).toImage();
    QVERIFY(!ours.isNull());
    for (QWidget *shown : {&window, static_cast<QWidget *>(&box)}) {
        const QIcon icon = shown->windowIcon();
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.pixmap(QSize(48, 48), 1.0).toImage(), ours);
    }
}

void AppShellTest::statusMenuWithoutUpdate()
{
    int settings = 0, quits = 0;
    StatusMenu status({.showSettings = [&] { ++settings; }, .showFeedback = {}, .quit = [&] { ++quits; }});
    QMenu &menu = *status.menu();
    const QStringList expected{QStringLiteral("Settings\u2026"), QStringLiteral("Send Feedback\u2026"), QStringLiteral("---"),
                               QStringLiteral("Quit Nuvek\tCtrl+Q")};
    QCOMPARE(openedMenuLines(menu), expected);
    // Rebuilt at every opening, not appended to.
    QCOMPARE(openedMenuLines(menu), expected);

    actionNamed(menu, QStringLiteral("Settings\u2026"))->trigger();
    actionNamed(menu, QStringLiteral("Send Feedback\u2026"))->trigger(); // no feedback window yet: nothing
    actionNamed(menu, QStringLiteral("Quit Nuvek"))->trigger();
    QCOMPARE(settings, 1);
    QCOMPARE(quits, 1);
}

void AppShellTest::statusMenuFollowsTheUpdater()
{
    FakeUpdater updater;
    StatusMenu status({});
    status.setUpdater(&updater);
    QMenu &menu = *status.menu();
    const QStringList plain{QStringLiteral("Settings\u2026"), QStringLiteral("Send Feedback\u2026"), QStringLiteral("---"),
                            QStringLiteral("Quit Nuvek\tCtrl+Q")};
    const QStringList withUpdate{QStringLiteral("Settings\u2026"),
                                 QStringLiteral("Send Feedback\u2026"),
                                 QStringLiteral("---"),
                                 QStringLiteral("Version 2.1 (7) is available (disabled)"),
                                 QStringLiteral("Install Update\u2026"),
                                 QStringLiteral("---"),
                                 QStringLiteral("Quit Nuvek\tCtrl+Q")};

    // An update the framework shows itself is not announced.
    Q_EMIT updater.updateFound(QStringLiteral("2.0"), true);
    QCOMPARE(status.newVersion(), std::nullopt);
    QCOMPARE(openedMenuLines(menu), plain);

    // One it leaves to the application is, with its version as given.
    Q_EMIT updater.updateFound(QStringLiteral("2.1 (7)"), false);
    QCOMPARE(status.newVersion(), std::optional<QString>(QStringLiteral("2.1 (7)")));
    QCOMPARE(openedMenuLines(menu), withUpdate);
    // The dot line keeps its blue dot although the line is disabled.
    const QAction *line = menu.actions().at(3);
    const QImage dot = line->icon().pixmap(QSize(32, 32), QIcon::Disabled).toImage();
    QVERIFY(!dot.isNull());
    QCOMPARE(dot.pixelColor(dot.height() / 2, dot.height() / 2), updateDotColor);

    actionNamed(menu, QStringLiteral("Install Update\u2026"))->trigger();
    QCOMPARE(updater.checks, 1);

    // Attention, or the end of the session, ends the announcement.
    Q_EMIT updater.userAttended();
    QCOMPARE(openedMenuLines(menu), plain);
    Q_EMIT updater.updateFound(QStringLiteral("2.2"), false);
    QCOMPARE(openedMenuLines(menu).at(3), QStringLiteral("Version 2.2 is available (disabled)"));
    Q_EMIT updater.sessionFinished();
    QCOMPARE(openedMenuLines(menu), plain);

    // Without an updater nothing is announced and the menu has no update lines.
    StatusMenu noFeed({});
    noFeed.setUpdater(nullptr);
    QCOMPARE(openedMenuLines(*noFeed.menu()), plain);
}

void AppShellTest::updateDotMetrics_data()
{
    QTest::addColumn<qreal>("capHeight");
    QTest::addColumn<int>("diameter");
    QTest::addColumn<int>("gap");
    QTest::newRow("10: the gap's half rounds up") << 10.0 << 7 << 6;
    QTest::newRow("9") << 9.0 << 6 << 5;
    QTest::newRow("5: the diameter's half rounds up") << 5.0 << 4 << 3;
    QTest::newRow("7.2") << 7.2 << 5 << 4;
}

void AppShellTest::updateDotMetrics()
{
    QFETCH(qreal, capHeight);
    QFETCH(int, diameter);
    QFETCH(int, gap);
    QCOMPARE(::updateDotMetrics(capHeight), (UpdateDotMetrics{diameter, gap}));

    // The line's image is the dot followed by the gap, as high as the dot, from the menu font.
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(16);
    const UpdateDotMetrics m = ::updateDotMetrics(QFontMetricsF(font).capHeight());
    const QImage image = updateDotLineImage(font, updateDotColor, 2);
    QCOMPARE(image.size(), QSize(m.diameter + m.gap, m.diameter) * 2);
    QCOMPARE(image.pixelColor(m.diameter, m.diameter), updateDotColor);                       // the dot
    QCOMPARE(image.pixelColor(image.width() - 1, m.diameter).alpha(), 0);                    // the gap
}

void AppShellTest::statusIconCarriesTheDotWhileAnUpdateWaits()
{
    FakeUpdater updater;
    StatusMenu status({});
    status.setUpdater(&updater);
    StatusItem item(status);
    QVERIFY(item.trayIcon()->isVisible());
    QCOMPARE(item.trayIcon()->contextMenu(), status.menu());

    const auto dotPixel = [&item] {
        const QImage image = item.trayIcon()->icon().pixmap(QSize(22, 22)).toImage();
        return image.pixelColor(22 - 4, 5); // the dot's centre in the 22-pixel image
    };
    QVERIFY(!item.isDotVisible());
    QVERIFY(dotPixel() != updateDotColor);
    Q_EMIT updater.updateFound(QStringLiteral("2.0"), false);
    QVERIFY(item.isDotVisible());
    QCOMPARE(dotPixel(), updateDotColor);
    Q_EMIT updater.updateFound(QStringLiteral("2.0"), true);
    QVERIFY(!item.isDotVisible());
    QVERIFY(dotPixel() != updateDotColor);
}

void AppShellTest::calendarItem()
{
    FakeCalendarService calendar;
    const AccessItem item = calendarAccessItem(calendar, true);
    QCOMPARE(item.id, QStringLiteral("calendar"));
    QCOMPARE(item.name, QStringLiteral("Google Calendar"));
    QCOMPARE(item.reason, QStringLiteral("Your meetings, with Join links"));
    QCOMPARE(item.ask, QStringLiteral("Connect\u2026"));
    QCOMPARE(item.granted, QStringLiteral("Connected"));
    QVERIFY(item.icon.isTemplate);
    QVERIFY(!item.icon.image().isNull());

    QCOMPARE(item.status(), AccessStatus::notAsked);
    // One account is enough, even one that must sign in again.
    calendar.list = {CalendarAccount{QStringLiteral("a@example.com"), true}};
    QCOMPARE(item.status(), AccessStatus::granted);
    item.openSettings(); // has nothing to open

    // A build that cannot sign in has nothing to ask, unless an account is there anyway.
    const AccessItem unavailable = calendarAccessItem(calendar, false);
    QCOMPARE(unavailable.status(), AccessStatus::granted);
    calendar.list.clear();
    QCOMPARE(unavailable.status(), AccessStatus::unavailable);
    QCOMPARE(unavailable.unavailable, QStringLiteral("Not available in this build"));

    // The settings window's list never holds the calendar item.
    for (const AccessItem &other : makeAccessItems(AccessServices{}))
        QVERIFY(other.id != QStringLiteral("calendar"));
}

void AppShellTest::calendarRequestSignsInAndDropsTheOutcome()
{
    FakeCalendarService calendar;
    calendar.outcomes.enqueue(Failure<QString>{QStringLiteral("The sign-in timed out.")});
    const AccessItem item = calendarAccessItem(calendar, true);
    QCoro::waitFor(item.request());
    QCOMPARE(calendar.addCalls, 1);
    QCOMPARE(item.status(), AccessStatus::notAsked);
}

void AppShellTest::startAtLoginBinding()
{
    DefaultsStore defaults{QString()};
    FakeLoginItem login;
    UserDefaultsPreferences preferences(defaults, login);
    const StartAtLoginBinding binding = ::startAtLoginBinding(preferences);
    QVERIFY(!binding.get());
    binding.set(true);
    QVERIFY(preferences.launchAtLogin());
    QVERIFY(login.enabled);
    QVERIFY(binding.get());
    binding.set(false);
    QVERIFY(!login.enabled);
    QVERIFY(!binding.get());
}

void AppShellTest::shellPreferencesReadThrough()
{
    DefaultsStore defaults{QString()};
    FakeLoginItem login;
    UserDefaultsPreferences preferences(defaults, login);
    AppShellPreferences shell(preferences);
    QSignalSpy changed(&shell, &NotchShellPreferences::changed);
    QCOMPARE(shell.noNotchStyle(), QStringLiteral("notch"));
    QCOMPARE(shell.displayUUID(), std::nullopt);

    preferences.setNoNotchStyle(NoNotchStyle::island);
    QCOMPARE(shell.noNotchStyle(), QStringLiteral("island"));
    preferences.setDisplay(DisplayOne{QStringLiteral("7C3B0A2E-0000-5000-8000-000000000001")});
    QCOMPARE(shell.displayUUID(), std::optional<QString>(QStringLiteral("7C3B0A2E-0000-5000-8000-000000000001")));
    QCOMPARE(changed.count(), 2);

    preferences.setNoNotchStyle(NoNotchStyle::hidden);
    QCOMPARE(shell.noNotchStyle(), QStringLiteral("hidden"));
    preferences.setDisplay(DisplayAll{});
    QCOMPARE(shell.displayUUID(), std::nullopt);
    // Settings the shell does not read do not disturb it.
    preferences.setEndSound(false);
    QCOMPARE(changed.count(), 4);
}

void AppShellTest::mainMenuShortcuts()
{
    int quits = 0;
    MainMenu mainMenu([&quits] { ++quits; });

    QWidget titled;
    titled.show();
    QVERIFY(QTest::qWaitForWindowExposed(&titled));
    QWidget frameless(nullptr, Qt::FramelessWindowHint);
    frameless.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frameless));

    QTest::keyClick(&frameless, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(frameless.isVisible()); // a panel has nothing to close
    QTest::keyClick(&titled, Qt::Key_W, Qt::ControlModifier);
    QVERIFY(!titled.isVisible());
    QCOMPARE(quits, 0);

    QTest::keyClick(&frameless, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(quits, 1);
    // Other keys pass.
    QTest::keyClick(&frameless, Qt::Key_Q);
    QTest::keyClick(&frameless, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(quits, 1);
}

QTEST_MAIN(AppShellTest)
// The call banner's "Set up" closes the notch and runs the guide of the browser the call is
// named after; a call in Chromium is named so.
void AppShellTest::callSetUpRunsTheGuideOfTheCallsBrowser_data()
{
    QTest::addColumn<QString>("callBrowser");
    QTest::addColumn<QStringList>("guides");
    QTest::newRow("Chrome") << "Chrome" << QStringList{"Chrome"};
    QTest::newRow("Chromium") << "Chromium" << QStringList{"Chromium"};
    QTest::newRow("Brave") << "Brave" << QStringList{"Brave"};
    QTest::newRow("a browser without a guide") << "Firefox" << QStringList();
    QTest::newRow("no call") << QString() << QStringList();
}

void AppShellTest::callSetUpRunsTheGuideOfTheCallsBrowser()
{
    QFETCH(QString, callBrowser);
    QFETCH(QStringList, guides);
    int collapsed = 0;
    QStringList shown;
    NotchActionsInputs inputs;
    inputs.collapseAll = [&collapsed] { ++collapsed; };
    inputs.callBrowser = [callBrowser]() -> std::optional<QString> {
        return callBrowser.isEmpty() ? std::nullopt : std::optional(callBrowser);
    };
    inputs.showCallGuide = [&shown](const QString &browser) { shown << browser; };
    NotchActions(std::move(inputs)).setUpCallControls();
    QCOMPARE(collapsed, 1);
    QCOMPARE(shown, guides);
}

#include "AppShellTest.moc"
