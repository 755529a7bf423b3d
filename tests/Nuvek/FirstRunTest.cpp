// The first run around the notch (welcome, tour, onboarding window, the services that wait for
// it), the end-of-session sound and the calendar lookups of the call service.
#include "Support/FakeLoginItem.h"
#include "Support/ManualClock.h"

#include "Nuvek/FirstRun.h"
#include "Nuvek/LiveDataTasks.h"
#include "Nuvek/WelcomeFlag.h"
#include "OnboardingFeature/Tour.h"
#include "Platform/CanberraEventSound.h"
#include "Platform/DefaultsStore.h"
#include "PreferencesStore/UserDefaultsPreferences.h"
#include "SessionStore/LocalStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One notch-instance run of the first-run flow over a defaults file that outlives it; every
// call to the notch and the windows is written down.
struct Run
{
    explicit Run(const QString &defaultsFile)
        : defaults(defaultsFile)
        , preferences(defaults, loginItem)
        , welcome(!WelcomeFlag::onboardingDone(defaults))
        , tour(QList<TourStop>{{QStringLiteral("timer"), QStringLiteral("t")},
                               {QStringLiteral("calendar"), QStringLiteral("c")},
                               {QStringLiteral("ready"), QStringLiteral("r")}})
        , services(OnboardedServices::Makers{{}, [this] { calls << QStringLiteral("activity"); },
                                             [this] { calls << QStringLiteral("devices"); }})
        , firstRun(FirstRunInputs{defaults, preferences, welcome, tour, [this] { calls << QStringLiteral("collapse"); },
                                  [this](const QString &s, bool key) {
                                      calls << QStringLiteral("open %1%2").arg(s, key ? QStringLiteral(" key") : QString());
                                  },
                                  [this](const QString &s) { calls << QStringLiteral("select ") + s; },
                                  [this] { calls << QStringLiteral("onboarding window"); }, services})
    {
        tour.setOnEnd([this] { firstRun.tourEnded(); });
        firstRun.followTour();
    }

    // The calls so far, forgotten once read; the driver's pass runs first.
    QStringList take()
    {
        QCoreApplication::processEvents();
        return std::exchange(calls, {});
    }

    FakeLoginItem loginItem;
    DefaultsStore defaults;
    UserDefaultsPreferences preferences;
    WelcomeFlag welcome;
    Tour tour;
    QStringList calls;
    OnboardedServices services;
    FirstRun firstRun;
};

CalendarEvent makeEvent(const QString &title, const QDateTime &start, const QDateTime &end, const QString &link,
                    bool allDay = false)
{
    CalendarEvent e;
    e.id = title;
    e.title = title;
    e.start = start;
    e.end = end;
    e.isAllDay = allDay;
    if (!link.isEmpty())
        e.joinURL = QUrl(link);
    return e;
}

}

Q_DECLARE_METATYPE(std::optional<QString>)

class FirstRunTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void wholeFlow();
    void quitBeforeTheEndStartsAgainAtTheWelcome();
    void finishingTwiceStartsServicesOnce();
    void servicesWaitForTheStore();
    void tourStartedUnderTheWelcomeEndsAtOnce();
    void tourAfterOnboardingOnlyCollapses();
    void endSound();
    void endSoundWithoutASoundSystem();
    void currentMeetCode_data();
    void currentMeetCode();
    void meetingTitle();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString defaultsFile() const { return m_dir->filePath(QStringLiteral("defaults.json")); }
};

void FirstRunTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
}

void FirstRunTest::wholeFlow()
{
    Run run(defaultsFile());
    QVERIFY(run.welcome.showing());
    QSignalSpy tourMoves(&run.tour, &Tour::indexChanged);

    run.firstRun.beginOnboarding();
    QVERIFY(!run.welcome.showing());
    QVERIFY(run.preferences.launchAtLogin());
    QVERIFY(run.loginItem.enabled);
    QCOMPARE(run.tour.index(), std::optional<int>(0));
    // The collapse comes first; the first stop then opens the notch and makes it key.
    QCOMPARE(run.take(), QStringList({"collapse", "open timer key"}));
    run.tour.next();
    QCOMPARE(run.take(), QStringList({"select calendar"}));
    run.tour.next();
    QCOMPARE(run.take(), QStringList({"select ready"}));
    QVERIFY(!WelcomeFlag::onboardingDone(run.defaults));
    // "Done" on the last stop ends the tour: collapse, then the onboarding window.
    run.tour.next();
    QCOMPARE(run.tour.index(), std::nullopt);
    QCOMPARE(run.take(), QStringList({"collapse", "onboarding window"}));
    QCOMPARE(tourMoves.count(), 4);

    run.firstRun.finishOnboarding();
    QVERIFY(WelcomeFlag::onboardingDone(run.defaults));
    QCOMPARE(run.take(), QStringList({"activity", "devices"}));
    // Once done, continuing starts no tour.
    run.firstRun.continueOnboarding();
    QCOMPARE(run.tour.index(), std::nullopt);
}

void FirstRunTest::quitBeforeTheEndStartsAgainAtTheWelcome()
{
    // Quit during the tour, and quit with the onboarding window open: nothing was recorded.
    for (const int stepsTaken : {1, 3}) {
        {
            Run run(defaultsFile());
            QVERIFY(run.welcome.showing());
            run.firstRun.beginOnboarding();
            for (int i = 0; i < stepsTaken; ++i)
                run.tour.next();
            run.take();
        }
        Run next(defaultsFile());
        QVERIFY(next.welcome.showing());
        QVERIFY(!next.firstRun.onboardingDone());
        // Start at login, turned on by "Get Started", stays on.
        QVERIFY(next.preferences.launchAtLogin());
    }
}

void FirstRunTest::finishingTwiceStartsServicesOnce()
{
    Run run(defaultsFile());
    run.firstRun.finishOnboarding();
    run.firstRun.finishOnboarding();
    run.services.startDevices();
    QCOMPARE(run.take(), QStringList({"activity", "devices"}));
    QVERIFY(run.services.activityMonitoringStarted());
    QVERIFY(run.services.devicesStarted());
}

void FirstRunTest::servicesWaitForTheStore()
{
    int made = 0;
    OnboardedServices services({[] { return false; }, [&made] { ++made; }, [&made] { made += 10; }});
    services.startActivityMonitoring();
    QCOMPARE(made, 0);
    QVERIFY(!services.activityMonitoringStarted());
    // The devices do not need the store.
    services.startDevices();
    QCOMPARE(made, 10);
}

void FirstRunTest::tourStartedUnderTheWelcomeEndsAtOnce()
{
    Run run(defaultsFile());
    QVERIFY(run.welcome.showing());
    run.tour.start();
    QCOMPARE(run.take(), QStringList({"collapse", "onboarding window"}));
    QCOMPARE(run.tour.index(), std::nullopt);
    QVERIFY(run.welcome.showing());
}

void FirstRunTest::tourAfterOnboardingOnlyCollapses()
{
    DefaultsStore(defaultsFile()).setValue(QString::fromLatin1(WelcomeFlag::onboardingDoneKey), true);
    Run run(defaultsFile());
    QVERIFY(!run.welcome.showing());
    run.firstRun.continueOnboarding(); // "Get Started" cannot be pressed any more; this does nothing
    QCOMPARE(run.tour.index(), std::nullopt);
    run.tour.start(); // the settings window's "tour"
    QCOMPARE(run.take(), QStringList({"open timer key"}));
    run.tour.end(); // "Skip"
    QCOMPARE(run.take(), QStringList({"collapse"}));
}

void FirstRunTest::endSound()
{
    ManualClock clock;
    auto opened = LocalStore::open(true, LocalStoreEnvironment{clock});
    QVERIFY(opened.ok());
    std::unique_ptr<LocalStore> store = std::move(opened.value());
    FakeLoginItem loginItem;
    DefaultsStore defaults(defaultsFile());
    UserDefaultsPreferences preferences(defaults, loginItem);
    int played = 0;
    watchFinishedSessions(store->sessions(), preferences, [&played] { ++played; });

    const auto finishOne = [&] {
        store->sessions().start(SessionDraft{});
        clock.advance(60);
        store->sessions().stop();
        QCoreApplication::processEvents();
    };
    preferences.setEndSound(true);
    finishOne();
    finishOne();
    QTRY_COMPARE(played, 2);
    preferences.setEndSound(false);
    finishOne();
    QCoreApplication::processEvents();
    QCOMPARE(played, 2);
    // A discarded session did not finish.
    preferences.setEndSound(true);
    store->sessions().start(SessionDraft{});
    store->sessions().discard();
    QCoreApplication::processEvents();
    QCOMPARE(played, 2);
    // The store's end finishes the stream, and with it the task.
    store.reset();
    QCoreApplication::processEvents();
}

void FirstRunTest::endSoundWithoutASoundSystem()
{
    // The test session has no sound server and no sound theme: playing is silent, returns at
    // once and the player goes away cleanly, also with sounds still queued.
    QElapsedTimer timer;
    timer.start();
    {
        CanberraEventSound sound(QStringLiteral("Nuvek"), QStringLiteral("app.nuvek.Nuvek"));
        sound.play(QString::fromLatin1(endSoundEvent));
        sound.play(QString::fromLatin1(endSoundEvent));
        QVERIFY(timer.elapsed() < 100);
    }
    { CanberraEventSound unused(QStringLiteral("Nuvek"), QStringLiteral("app.nuvek.Nuvek")); }
}

void FirstRunTest::currentMeetCode_data()
{
    QTest::addColumn<QList<CalendarEvent>>("events");
    QTest::addColumn<std::optional<QString>>("code");
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    const QDateTime h = now.addSecs(-3600), later = now.addSecs(3600);
    const auto code = [](const char *c) { return std::optional<QString>(QString::fromLatin1(c)); };
    const QString meet = QStringLiteral("https://meet.google.com/abc-defg-hij");

    QTest::newRow("running meeting") << QList<CalendarEvent>{makeEvent("a", h, later, meet)} << code("abc-defg-hij");
    QTest::newRow("starts exactly now") << QList<CalendarEvent>{makeEvent("a", now, later, meet)} << code("abc-defg-hij");
    QTest::newRow("ended exactly now") << QList<CalendarEvent>{makeEvent("a", h, now, meet)} << std::optional<QString>();
    QTest::newRow("not started") << QList<CalendarEvent>{makeEvent("a", now.addSecs(1), later, meet)} << std::optional<QString>();
    QTest::newRow("all-day") << QList<CalendarEvent>{makeEvent("a", h, later, meet, true)} << std::optional<QString>();
    QTest::newRow("subdomain of the host")
        << QList<CalendarEvent>{makeEvent("a", h, later, QStringLiteral("https://x.meet.google.com/abc-defg-hij"))}
        << std::optional<QString>();
    QTest::newRow("other service")
        << QList<CalendarEvent>{makeEvent("a", h, later, QStringLiteral("https://zoom.us/j/abc-defg-hij"))}
        << std::optional<QString>();
    QTest::newRow("no code in the path")
        << QList<CalendarEvent>{makeEvent("a", h, later, QStringLiteral("https://meet.google.com/lookup/x?c=abc-defg-hij")),
                                makeEvent("b", h, later, QStringLiteral("https://meet.google.com/xyz-wxyz-xyz"))}
        << std::optional<QString>();
    QTest::newRow("first of two, skipping one without a link")
        << QList<CalendarEvent>{makeEvent("x", h, later, QString()), makeEvent("a", h, later, QStringLiteral("https://meet.google.com/aaa-bbbb-ccc?authuser=me")),
                                makeEvent("b", h, later, meet)}
        << code("aaa-bbbb-ccc");
    QTest::newRow("upper-case code") << QList<CalendarEvent>{makeEvent("a", h, later, QStringLiteral("https://meet.google.com/ABC-DEFG-HIJ"))}
                                     << std::optional<QString>();
}

void FirstRunTest::currentMeetCode()
{
    QFETCH(QList<CalendarEvent>, events);
    QFETCH(std::optional<QString>, code);
    const QDateTime now(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    QCOMPARE(::currentMeetCode(events, now, QStringLiteral("meet.google.com")), code);
}

void FirstRunTest::meetingTitle()
{
    const QDateTime t(QDate(2026, 3, 2), QTime(10, 0), Qt::UTC);
    const QList<CalendarEvent> events{
        makeEvent("No link", t, t, QString()),
        makeEvent("Standup", t.addDays(-3), t.addDays(-3), QStringLiteral("https://example.com/join?room=abc-defg-hij")),
        makeEvent("Later", t, t, QStringLiteral("https://meet.google.com/abc-defg-hij")),
    };
    // Anywhere in the link, whatever the time, the first match.
    QCOMPARE(::meetingTitle(events, QStringLiteral("abc-defg-hij")), std::optional<QString>(QStringLiteral("Standup")));
    QCOMPARE(::meetingTitle(events, QStringLiteral("zzz-zzzz-zzz")), std::nullopt);
    QCOMPARE(::meetingTitle(events, QString()), std::nullopt);
}

QTEST_MAIN(FirstRunTest)
#include "FirstRunTest.moc"
