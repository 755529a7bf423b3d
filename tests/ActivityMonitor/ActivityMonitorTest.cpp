// The activity monitor's rules on virtual time: the sources are fakes, the store and the
// session service are the real ones over an in-memory database.
#include "ActivityMonitor/ActivityMonitor.h"
#include "SessionStore/LocalStore.h"
#include "Support/CapturedMessages.h"
#include "Support/FakeFrontApplicationMonitor.h"
#include "Support/FakeIdleMonitor.h"
#include "Support/FakeSessionLockMonitor.h"
#include "Support/FakeSleepMonitor.h"
#include "Support/ManualClock.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QRegularExpression>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include <memory>

namespace {
const FrontApplication kEditor{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 4001};
const FrontApplication kMail{QStringLiteral("org.example.Mail"), QStringLiteral("Mail"), 4002};
const FrontApplication kNotch{QStringLiteral("app.nuvek.Nuvek"), QStringLiteral("Nuvek"), 4003};
const FrontApplication kSettings{QStringLiteral("app.nuvek.Nuvek.Settings"), QStringLiteral("Nuvek Settings"), 4004};
const QDateTime kStart(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

QDateTime at(double seconds)
{
    return TimeMath::addSeconds(kStart, seconds);
}

// An interval as the tests write them: key, start and end in seconds after kStart, session.
struct Span
{
    QString key;
    double from;
    double to;
    std::optional<QUuid> session = std::nullopt;
};

ActivityInterval interval(const Span &s, const QString &label = {})
{
    return ActivityInterval{s.session, s.key, label.isEmpty() ? s.key : label, false, at(s.from), at(s.to)};
}

// Everything the monitor is built from, with Editor in front.
struct Rig
{
    ManualClock clock{kStart};
    std::unique_ptr<LocalStore> store;
    FakeFrontApplicationMonitor front;
    FakeIdleMonitor idle;
    FakeSleepMonitor sleep;
    FakeSessionLockMonitor lock;
    std::unique_ptr<ActivityMonitor> monitor;

    explicit Rig(std::optional<FrontApplication> inFront = kEditor)
    {
        auto opened = LocalStore::open(true, LocalStoreEnvironment{clock, nullptr, nullptr});
        if (opened)
            store = std::move(opened.value());
        front.front = std::move(inFront);
    }
    void start(std::optional<SiteLookup> sites = std::nullopt)
    {
        monitor = std::make_unique<ActivityMonitor>(ActivityMonitorDependencies{
            store->sessions(), store->activity(), clock, front, idle, &sleep, &lock, nullptr, std::move(sites),
            {kNotch.id, kSettings.id}});
    }
    // What the store holds for the day of kStart, as spans.
    QList<ActivityInterval> stored() { return store->activity().intervals(kStart); }
    QList<Span> storedSpans()
    {
        QList<Span> spans;
        for (const ActivityInterval &i : stored())
            spans.append({i.key, TimeMath::secondsBetween(kStart, i.start), TimeMath::secondsBetween(kStart, i.end),
                          i.sessionID});
        return spans;
    }
    std::optional<QString> openKey() const
    {
        return monitor->current() ? std::optional(monitor->current()->key) : std::nullopt;
    }
    QUuid startSession()
    {
        store->sessions().start(SessionDraft{});
        const SessionState state = store->sessions().state();
        return runningRecord(state)->id;
    }
};

bool operator==(const Span &a, const Span &b)
{
    return a.key == b.key && a.from == b.from && a.to == b.to && a.session == b.session;
}
}

namespace QTest {
template<>
char *toString(const ActivityMonitor::Open &o)
{
    return qstrdup(QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(o.key, o.label, o.isWebsite ? QStringLiteral("site") : QStringLiteral("app"),
                            o.start.toString(Qt::ISODate), o.sessionID ? o.sessionID->toString() : QString())
                       .toUtf8()
                       .constData());
}
template<>
char *toString(const Span &s)
{
    return qstrdup(QStringLiteral("%1 %2..%3%4")
                       .arg(s.key)
                       .arg(s.from)
                       .arg(s.to)
                       .arg(s.session ? QStringLiteral(" session") : QString())
                       .toUtf8()
                       .constData());
}
}

// Holds back a site lookup's answer until the test releases it.
class PendingAnswer : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void released();
};

class ActivityMonitorTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensForTheApplicationInFront()
    {
        Rig rig;
        rig.start();
        QCOMPARE(rig.monitor->current(), ActivityMonitor::Open({std::nullopt, kEditor.id, kEditor.name, false, kStart}));
        rig.clock.advance(60);
        rig.front.activate(kMail);
        QCOMPARE(rig.storedSpans(), QList<Span>({{kEditor.id, 0, 60}}));
        QCOMPARE(rig.stored().constFirst().label, kEditor.name);
        QCOMPARE(rig.openKey(), kMail.id);
        // A window that is no application's, or an application's second window, changes nothing.
        rig.clock.advance(10);
        rig.front.activate(std::nullopt);
        rig.front.activate(kMail);
        QCOMPARE(rig.monitor->current()->start, at(60));
        QCOMPARE(rig.stored().size(), 1);
    }

    // Time in front of this program (the notch or its settings window) counts for the
    // application used before it.
    void switchToSelfAndBack_data()
    {
        QTest::addColumn<FrontApplication>("self");
        QTest::newRow("notch") << kNotch;
        QTest::newRow("settings window") << kSettings;
        QTest::newRow("a window of this process") << FrontApplication{QStringLiteral("org.example.Other"), {},
                                                                       QCoreApplication::applicationPid()};
    }
    void switchToSelfAndBack()
    {
        QFETCH(FrontApplication, self);
        Rig rig;
        rig.start();
        rig.clock.advance(30);
        rig.front.activate(self);
        rig.clock.advance(45);
        QCOMPARE(rig.openKey(), kEditor.id);
        rig.front.activate(kEditor);
        rig.clock.advance(15);
        rig.front.activate(kMail);
        QCOMPARE(rig.storedSpans(), QList<Span>({{kEditor.id, 0, 90}}));
    }

    void idleRule_data()
    {
        QTest::addColumn<std::optional<double>>("idle");
        QTest::addColumn<QList<Span>>("stored");
        QTest::newRow("299 s") << std::optional(299.0) << QList<Span>{};
        QTest::newRow("300 s: ends at the last input") << std::optional(300.0) << QList<Span>{{kEditor.id, 0, 305}};
        QTest::newRow("longer") << std::optional(450.0) << QList<Span>{{kEditor.id, 0, 155}};
        // Where nothing tells the idle time the rule cannot apply, and says so.
        QTest::newRow("unknown") << std::optional<double>() << QList<Span>{};
    }
    void idleRule()
    {
        QFETCH(std::optional<double>, idle);
        QFETCH(QList<Span>, stored);
        Rig rig;
        rig.start();
        rig.clock.advance(600);
        rig.idle.idle = idle;
        if (!idle)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^idle time is unknown"));
        rig.clock.advance(5);
        QCOMPARE(rig.storedSpans(), stored);
        QCOMPARE(rig.monitor->current().has_value(), stored.isEmpty());
        if (stored.isEmpty())
            return;
        // The user comes back to the same window: the next input opens a new interval.
        rig.clock.advance(1000);
        QVERIFY(rig.idle.watching);
        rig.idle.input();
        QCOMPARE(rig.monitor->current()->start, at(1605));
    }

    void lockAndDisplaySleep()
    {
        Rig rig;
        rig.start();
        const QUuid session = rig.startSession(); // keeps the pass running while nothing is open
        rig.clock.advance(100);
        rig.lock.lock();
        QCOMPARE(rig.storedSpans(), QList<Span>({{kEditor.id, 0, 100, session}}));
        QVERIFY(!rig.monitor->current());
        // Locked, then the displays power down: both reasons are in force.
        rig.idle.asleep = true;
        rig.clock.advance(5);
        QCOMPARE(rig.monitor->pauseReasons(), (QSet<QString>{QStringLiteral("locked"), QStringLiteral("displayAsleep")}));
        rig.front.activate(kMail);
        QVERIFY(!rig.monitor->current());
        // The displays wake behind the lock: nothing reopens until the unlock, which does at once.
        rig.idle.asleep = false;
        rig.clock.advance(45);
        QCOMPARE(rig.monitor->pauseReasons(), QSet<QString>{QStringLiteral("locked")});
        QVERIFY(!rig.monitor->current());
        rig.clock.advance(2);
        rig.lock.unlock();
        QCOMPARE(rig.monitor->current(), ActivityMonitor::Open({session, kMail.id, kMail.name, false, at(152)}));
    }

    void startsBehindALockedScreen()
    {
        Rig rig;
        rig.lock.setLocked(true);
        rig.start();
        QVERIFY(!rig.monitor->current());
        rig.clock.advance(10);
        rig.lock.unlock();
        QCOMPARE(rig.monitor->current()->start, at(10));
    }

    void displaySleepIsReadByThePass()
    {
        Rig rig;
        rig.start();
        rig.clock.advance(7);
        rig.idle.asleep = true;
        rig.clock.advance(3);
        QCOMPARE(rig.storedSpans(), QList<Span>({{kEditor.id, 0, 10}}));
        QCOMPARE(rig.monitor->pauseReasons(), QSet<QString>{QStringLiteral("displayAsleep")});
        // Nothing polls while the displays sleep; the input that wakes them reopens.
        QCOMPARE(rig.clock.pending(), 0);
        rig.clock.advance(500);
        rig.idle.input();
        QCOMPARE(rig.monitor->current()->start, at(510));
    }

    void sleepAndWake()
    {
        Rig rig;
        rig.start();
        rig.clock.advance(40);
        rig.sleep.sleep();
        QCOMPARE(rig.storedSpans(), QList<Span>({{kEditor.id, 0, 40}}));
        rig.front.activate(kMail);
        QVERIFY(!rig.monitor->current());
        // Woken with nobody at the keyboard: the wake opens an interval, which the next pass
        // finds idle and drops (its last input came before it opened), so nothing more is stored.
        rig.clock.set(at(7200));
        rig.idle.idle = 7160;
        rig.sleep.wake();
        QCOMPARE(rig.openKey(), kMail.id);
        rig.idle.idle = 7165;
        rig.clock.advance(5);
        QVERIFY(!rig.monitor->current());
        QCOMPARE(rig.stored().size(), 1);
    }

    // Started with nobody at the keyboard for longer than the idle limit: the interval opened at
    // start held no time, so it is neither stored nor said to be saved (no "saved … -500 s"); the
    // user's return opens the next one at that moment. What is saved is said at debug level only.
    void startedWhileIdle_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("default level") << QString() << QStringList();
        QTest::newRow("debug on") << QStringLiteral("app.nuvek.activity.debug=true")
                                  << QStringList{QStringLiteral("saved <private> 40 s")};
    }
    void startedWhileIdle()
    {
        QFETCH(QString, rules);
        QFETCH(QStringList, said);
        QLoggingCategory::setFilterRules(rules);
        const auto defaultRules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        const CapturedMessages messages;
        Rig rig;
        rig.idle.idle = 500;
        rig.start();
        QCOMPARE(rig.openKey(), kEditor.id);
        rig.idle.idle = 505;
        rig.clock.advance(5);
        QVERIFY(!rig.monitor->current());
        rig.clock.advance(60);
        QVERIFY(rig.idle.watching);
        rig.idle.input();
        QCOMPARE(rig.monitor->current(), ActivityMonitor::Open({std::nullopt, kEditor.id, kEditor.name, false, at(65)}));
        rig.clock.advance(40);
        rig.front.activate(kMail);
        QCOMPARE(rig.storedSpans(), QList<Span>({{kEditor.id, 65, 105}}));
        QCOMPARE(messages.of(QStringLiteral("app.nuvek.activity")), said);
    }

    void sessionSplitsTheOpenInterval()
    {
        Rig rig;
        rig.start();
        rig.clock.advance(10);
        const QUuid session = rig.startSession();
        rig.clock.advance(10);
        rig.store->sessions().addPausedTime(1); // a change of state that keeps the link
        rig.clock.advance(10);
        rig.store->sessions().pause();
        rig.clock.advance(5);
        rig.store->sessions().resume();
        rig.clock.advance(15);
        rig.store->sessions().stop();
        rig.clock.advance(10);
        rig.front.activate(kMail);
        QCOMPARE(rig.storedSpans(), QList<Span>({{kEditor.id, 0, 10},
                                                 {kEditor.id, 10, 30, session},
                                                 {kEditor.id, 30, 35},
                                                 {kEditor.id, 35, 50, session},
                                                 {kEditor.id, 50, 60}}));
    }

    void intervalAcrossMidnight()
    {
        // TZ is Europe/Berlin: midnight of 3 March is 23:00 UTC on 2 March.
        Rig rig;
        rig.clock.set(QDateTime(QDate(2026, 3, 2), QTime(21, 30), Qt::UTC));
        rig.start();
        const QDateTime now(QDate(2026, 3, 3), QTime(7, 0), Qt::UTC);
        const QDateTime midnight(QDate(2026, 3, 2), QTime(23, 0), Qt::UTC);
        const QList<ActivityInterval> today = rig.monitor->intervals(now, now);
        QCOMPARE(today.size(), 1);
        QCOMPARE(today[0].start, midnight);
        QCOMPARE(today[0].end, now);
        const QList<ActivityInterval> yesterday = rig.monitor->intervals(now.addDays(-1), now);
        QCOMPARE(yesterday.size(), 1);
        QCOMPARE(yesterday[0].start, rig.clock.now());
        QCOMPARE(yesterday[0].end, midnight);
        QVERIFY(rig.monitor->intervals(now.addDays(1), now).isEmpty());
    }

    void sessionIdentifiersOfADay()
    {
        Rig rig(std::nullopt);
        // A session that started the day before (local time), one deleted, and the running one.
        rig.clock.set(QDateTime(QDate(2026, 3, 1), QTime(20, 0), Qt::UTC));
        const QUuid dayBefore = rig.startSession();
        rig.store->sessions().stop();
        rig.clock.set(at(0));
        const QUuid discarded = rig.startSession();
        rig.store->sessions().discard();
        const QUuid running = rig.startSession();
        rig.store->sessions().pause();
        rig.start();
        const QUuid unknown = QUuid::createUuid();
        for (const Span &s : {Span{"a", 10, 20, dayBefore}, Span{"b", 20, 30, discarded}, Span{"c", 30, 40, unknown},
                              Span{"d", 40, 50, running}, Span{"e", 50, 60}})
            rig.store->activity().record(interval(s));
        QList<std::optional<QUuid>> sessions;
        for (const ActivityInterval &i : rig.monitor->intervals(kStart, at(100)))
            sessions.append(i.sessionID);
        QCOMPARE(sessions, (QList<std::optional<QUuid>>{dayBefore, std::nullopt, std::nullopt, running, std::nullopt}));
    }

    // The open interval is read with the stored ones, clipped to `now`, with its session.
    void readsTheOpenInterval()
    {
        Rig rig;
        rig.start();
        rig.clock.advance(10);
        const QUuid session = rig.startSession();
        rig.clock.advance(20);
        QSignalSpy changed(rig.monitor.get(), &ActivityService::openIntervalChanged);
        QCOMPARE(rig.monitor->intervals(kStart, at(25)), QList<ActivityInterval>({interval({kEditor.id, 0, 10}, kEditor.name),
                                                                         interval({kEditor.id, 10, 25, session}, kEditor.name)}));
        rig.front.activate(kMail);
        QVERIFY(changed.count() >= 1);
    }

    // Clearing the history while an interval is open must not bring back the time before the
    // clear; an interval open under a session that is discarded goes with the session.
    void deletedHistoryIsNotWrittenBack()
    {
        Rig rig;
        rig.start();
        rig.clock.advance(100);
        QVERIFY(!rig.store->clearActivity());
        rig.monitor->historyCleared();
        QCOMPARE(rig.monitor->current(), ActivityMonitor::Open({std::nullopt, kEditor.id, kEditor.name, false, at(100)}));
        rig.clock.advance(20);
        rig.front.activate(kMail);
        QCOMPARE(rig.storedSpans(), QList<Span>({{kEditor.id, 100, 120}}));

        rig.startSession();
        rig.clock.advance(30);
        rig.store->sessions().discard();
        QCOMPARE(rig.storedSpans(), QList<Span>({{kEditor.id, 100, 120}}));
        QCOMPARE(rig.monitor->current()->start, at(150));
    }

    void quitStoresTheOpenInterval()
    {
        Rig rig;
        rig.monitor = std::make_unique<ActivityMonitor>(ActivityMonitorDependencies{
            rig.store->sessions(), rig.store->activity(), rig.clock, rig.front, rig.idle, nullptr, nullptr,
            QCoreApplication::instance(), std::nullopt, {}});
        rig.clock.advance(42);
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit");
        QCOMPARE(rig.storedSpans(), QList<Span>({{kEditor.id, 0, 42}}));
    }

    // Nothing periodic runs unless a session runs or an interval is open; then one pass every
    // 5 s (next to the session's own one-second clock). The user's return after an idle close
    // is an event, not a poll.
    void wakesOnlyWhileNeeded()
    {
        Rig rig(kNotch);
        rig.start();
        QVERIFY(!rig.monitor->current());
        QCOMPARE(rig.clock.pending(), 0);
        rig.clock.advance(3600);
        QCOMPARE(rig.idle.reads, 0);

        rig.startSession();
        QCOMPARE(rig.clock.pending(), 2); // the session clock and the monitor's pass
        rig.idle.reads = 0;
        rig.clock.advance(60);
        QCOMPARE(rig.idle.reads, 12);
        rig.store->sessions().stop();
        QCOMPARE(rig.clock.pending(), 0);

        rig.front.activate(kEditor);
        QCOMPARE(rig.clock.pending(), 1);
        rig.idle.reads = 0;
        rig.clock.advance(60);
        QCOMPARE(rig.idle.reads, 12);
        rig.idle.idle = 300;
        rig.clock.advance(5);
        QVERIFY(!rig.monitor->current());
        QCOMPARE(rig.clock.pending(), 0);
        QVERIFY(rig.idle.watching);
        rig.idle.reads = 0;
        rig.clock.advance(7200);
        QCOMPARE(rig.idle.reads, 0);
        rig.idle.input();
        QCOMPARE(rig.openKey(), kEditor.id);
        QCOMPARE(rig.clock.pending(), 1);
    }

    void recordsSitesThroughTheLookup()
    {
        Rig rig;
        const FrontApplication browser{QStringLiteral("org.example.Browser"), QStringLiteral("Browser"), 4010};
        std::optional<QString> host = QStringLiteral("example.org");
        int lookups = 0;
        rig.start(SiteLookup{
            [&](const QString &id) { return id == browser.id; },
            [&](QString) -> QCoro::Task<std::optional<QString>> {
                ++lookups;
                co_return std::optional<QString>(host); // a copy: the test changes `host` later
            },
        });
        QCOMPARE(lookups, 0);
        rig.clock.advance(10);
        rig.front.activate(browser);
        QCOMPARE(lookups, 1);
        QCOMPARE(rig.monitor->current(), ActivityMonitor::Open({std::nullopt, host.value(), host.value(), true, at(10)}));
        // A change of tab is seen by the next pass; a page without a host goes back to the browser.
        host = QStringLiteral("example.com");
        rig.clock.advance(5);
        QCOMPARE(rig.openKey(), host);
        host.reset();
        rig.clock.advance(5);
        QCOMPARE(rig.monitor->current(), ActivityMonitor::Open({std::nullopt, browser.id, browser.name, false, at(20)}));
        QCOMPARE(rig.storedSpans(),
                 QList<Span>({{kEditor.id, 0, 10}, {"example.org", 10, 15}, {"example.com", 15, 20}}));
    }

    // An answer that comes after the browser left the front, or after a pause began, is dropped.
    void lateSiteAnswerIsDropped_data()
    {
        QTest::addColumn<bool>("lock");
        QTest::newRow("another application in front") << false;
        QTest::newRow("screen locked") << true;
    }
    void lateSiteAnswerIsDropped()
    {
        QFETCH(bool, lock);
        Rig rig;
        const FrontApplication browser{QStringLiteral("org.example.Browser"), QStringLiteral("Browser"), 4010};
        PendingAnswer answer;
        rig.start(SiteLookup{
            [&](const QString &id) { return id == browser.id; },
            [&](QString) -> QCoro::Task<std::optional<QString>> {
                co_await qCoro(&answer, &PendingAnswer::released);
                co_return QStringLiteral("example.org");
            },
        });
        rig.front.activate(browser);
        QCOMPARE(rig.openKey(), browser.id);
        rig.clock.advance(3);
        if (lock)
            rig.lock.lock();
        else
            rig.front.activate(kMail);
        Q_EMIT answer.released();
        QCoreApplication::processEvents(); // the answer arrives on the next turn
        QCOMPARE(rig.openKey(), lock ? std::nullopt : std::optional(kMail.id));
    }
};

QTEST_GUILESS_MAIN(ActivityMonitorTest)
#include "ActivityMonitorTest.moc"
