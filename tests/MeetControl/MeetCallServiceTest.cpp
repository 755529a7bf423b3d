// The call service on virtual time: the onboarding gate, the 2 s / 10 s pauses, the restart when
// a browser starts recording, the choice of the call, the calendar fallback and the re-read
// after a command.
#include "Support/FakeBrowserBridge.h"
#include "Support/ManualClock.h"

#include "MeetControl/MeetCallService.h"
#include "MeetControl/MicrophoneWatch.h"
#include "Platform/DefaultsStore.h"

#include <QJsonArray>
#include <QTest>

namespace {

class FakeMicrophones final : public MicrophoneWatch
{
public:
    QSet<quint32> streams;
    QSet<quint32> browserStreams() const override { return streams; }
    void set(QSet<quint32> s)
    {
        streams = std::move(s);
        Q_EMIT changed();
    }
};

struct Rig
{
    ManualClock clock;
    DefaultsStore defaults{QString()};
    FakeBrowserBridge bridge;
    FakeMicrophones mics;
    QJsonArray tabs;
    std::map<qint64, std::optional<QJsonValue>> states;
    std::map<QString, std::optional<bool>> permissions;
    std::optional<QString> meetingNow;
    std::unique_ptr<MeetCallService> service;
    AsyncStream<std::optional<Call>> stream;
    QList<std::optional<Call>> values;

    Rig()
    {
        bridge.installedKinds = {BrowserKind::chromium, BrowserKind::edge, BrowserKind::brave};
        bridge.answer = [this](BrowserKind, const QJsonObject &r) -> std::optional<QJsonValue> {
            if (r.value("op") == "tabs")
                return tabs;
            if (r.value("op") != "run" || r.value("script") != "meetState")
                return true;
            auto s = states.find(r.value("tab").toInteger());
            return s == states.end() ? std::nullopt : s->second;
        };
        defaults.setValue("onboarding.done", true);
        service = std::make_unique<MeetCallService>(MeetCallService::Dependencies{
            bridge, clock, defaults, &mics,
            [this](const QString &id) {
                auto it = permissions.find(id);
                return it == permissions.end() ? std::nullopt : it->second;
            },
            [this] { return meetingNow; }});
    }
    ~Rig()
    {
        // The service's waits end with it; the reader sees the stream finish.
        service.reset();
        QCoreApplication::processEvents();
    }
    // Reads the service's calls into `values` until the service goes.
    void collect() { collectCalls(service->calls(), values); }
    static QCoro::Task<> collectCalls(AsyncStream<std::optional<Call>> stream, QList<std::optional<Call>> &into)
    {
        while (auto value = co_await stream.next())
            into << *value;
    }
    // Scans so far (one tabs request per permitted browser and poll).
    int scans() const
    {
        int n = 0;
        for (const auto &[k, r] : bridge.requests)
            n += r.value("op") == "tabs" ? 1 : 0;
        return n;
    }
    void addMeetTab(qint64 id, const QString &code, std::optional<QJsonValue> state)
    {
        tabs.append(QJsonObject{{"id", id}, {"window", 1}, {"index", tabs.size()}, {"url", "https://meet.google.com/" + code}});
        states[id] = state;
    }
};


// A call in Chromium, which plays Chrome's part where Chrome is not installed.
const Call chromeCall{"abc-defg-hij", "Chromium", true, false, std::nullopt};

}

class MeetCallServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingBeforeOnboardingIsDone();
    void pausesAreTwoSecondsWithACallAndTenWithout();
    void aBrowserThatStartsRecordingIsPolledAtOnce();
    void unscriptableTabsWaitForTheMicrophone();
    void calendarFallbackNamesTheFirstBrowserLackingAccess();
    void commandsActOnTheChosenTabAndReadAgain();
    void destroyingTheServiceEndsItsWaits();
    void aCallIsNamedAfterTheBrowserItRunsIn_data();
    void aCallIsNamedAfterTheBrowserItRunsIn();
};

void MeetCallServiceTest::aCallIsNamedAfterTheBrowserItRunsIn_data()
{
    QTest::addColumn<BrowserKind>("program");
    QTest::addColumn<QString>("name");
    QTest::newRow("Google Chrome") << BrowserKind::chrome << "Chrome";
    QTest::newRow("Chromium") << BrowserKind::chromium << "Chromium";
    QTest::newRow("Edge") << BrowserKind::edge << "Edge";
}

void MeetCallServiceTest::aCallIsNamedAfterTheBrowserItRunsIn()
{
    QFETCH(BrowserKind, program);
    QFETCH(QString, name);
    Rig rig;
    rig.bridge.installedKinds = {program};
    rig.bridge.connectBrowser(program);
    rig.permissions[program == BrowserKind::edge ? "com.microsoft.edgemac" : "com.google.Chrome"] = true;
    rig.addMeetTab(1, "abc-defg-hij", QJsonArray{true, false});
    rig.collect();
    QCoreApplication::processEvents();
    QCOMPARE(rig.values, (QList<std::optional<Call>>{Call{"abc-defg-hij", name, true, false, std::nullopt}}));
}

void MeetCallServiceTest::nothingBeforeOnboardingIsDone()
{
    Rig rig;
    rig.defaults.setValue("onboarding.done", false);
    rig.bridge.connectBrowser(BrowserKind::chromium);
    rig.permissions["com.google.Chrome"] = true;
    rig.addMeetTab(1, "abc-defg-hij", QJsonArray{true, false});
    QList<std::optional<Call>> &values = rig.values;
    rig.collect();
    rig.clock.advance(30);
    QCoreApplication::processEvents();
    QVERIFY(values.isEmpty());
    QCOMPARE(rig.scans(), 0);
    // The loop kept running: the call shows within the next pause.
    rig.defaults.setValue("onboarding.done", true);
    rig.clock.advance(10);
    QCoreApplication::processEvents();
    QCOMPARE(values, (QList<std::optional<Call>>{chromeCall}));
}

void MeetCallServiceTest::pausesAreTwoSecondsWithACallAndTenWithout()
{
    Rig rig;
    rig.bridge.connectBrowser(BrowserKind::chromium);
    rig.permissions["com.google.Chrome"] = true;
    auto stream = rig.service->calls();
    QCOMPARE(rig.scans(), 1); // at once
    rig.clock.advance(9.9);
    QCOMPARE(rig.scans(), 1);
    rig.clock.advance(0.1);
    QCOMPARE(rig.scans(), 2);
    // A call appears: from the next poll on, every 2 s.
    rig.addMeetTab(1, "abc-defg-hij", QJsonArray{true, false});
    rig.clock.advance(10);
    QCOMPARE(rig.scans(), 3);
    QVERIFY(rig.service->last());
    rig.clock.advance(2);
    QCOMPARE(rig.scans(), 4);
    rig.clock.advance(2);
    QCOMPARE(rig.scans(), 5);
    // The call ends: back to 10 s.
    rig.tabs = {};
    rig.clock.advance(2);
    QCOMPARE(rig.scans(), 6);
    rig.clock.advance(8);
    QCOMPARE(rig.scans(), 6);
    rig.clock.advance(2);
    QCOMPARE(rig.scans(), 7);
}

void MeetCallServiceTest::aBrowserThatStartsRecordingIsPolledAtOnce()
{
    Rig rig;
    rig.bridge.connectBrowser(BrowserKind::brave);
    rig.permissions["com.brave.Browser"] = true;
    // Before calls() is requested, recording restarts nothing.
    rig.mics.set({4});
    QCOMPARE(rig.scans(), 0);
    rig.mics.set({});
    auto stream = rig.service->calls();
    QCOMPARE(rig.scans(), 1);
    rig.clock.advance(3);
    rig.mics.set({7});
    QCOMPARE(rig.scans(), 2);
    // While recording goes on, 2 s pauses; a stream that stops restarts nothing.
    rig.clock.advance(2);
    QCOMPARE(rig.scans(), 3);
    rig.mics.set({});
    QCOMPARE(rig.scans(), 3);
}

void MeetCallServiceTest::unscriptableTabsWaitForTheMicrophone()
{
    Rig rig;
    rig.bridge.connectBrowser(BrowserKind::chromium);
    rig.permissions["com.google.Chrome"] = true;
    rig.addMeetTab(1, "abc-defg-hij", std::nullopt); // the script cannot run there
    QList<std::optional<Call>> &values = rig.values;
    rig.collect();
    QCoreApplication::processEvents();
    QCOMPARE(values, (QList<std::optional<Call>>{std::nullopt}));
    rig.mics.set({3});
    QCoreApplication::processEvents();
    QCOMPARE(values.last(), (std::optional<Call>(Call{"abc-defg-hij", "Chromium", std::nullopt, std::nullopt, CallSetup::javascript})));
}

void MeetCallServiceTest::calendarFallbackNamesTheFirstBrowserLackingAccess()
{
    Rig rig;
    rig.meetingNow = QStringLiteral("xyz-wxyz-xyz");
    QList<std::optional<Call>> &values = rig.values;
    rig.collect();
    QCoreApplication::processEvents();
    QCOMPARE(values.last(), std::optional<Call>()); // no browser runs
    rig.bridge.running = {BrowserKind::chromium, BrowserKind::brave};
    rig.bridge.connectBrowser(BrowserKind::edge);
    rig.permissions["com.microsoft.edgemac"] = true;
    rig.clock.advance(10);
    QCoreApplication::processEvents();
    QCOMPARE(values.last(), (std::optional<Call>(Call{"xyz-wxyz-xyz", "Chromium", std::nullopt, std::nullopt, CallSetup::access})));
    // A fallback has no tab: commands do nothing.
    const int requests = rig.bridge.requests.size();
    rig.service->perform(CallAction::leave);
    rig.clock.advance(1.2);
    QCOMPARE(rig.bridge.requests.size(), requests);
}

void MeetCallServiceTest::commandsActOnTheChosenTabAndReadAgain()
{
    Rig rig;
    rig.bridge.connectBrowser(BrowserKind::chromium);
    rig.permissions["com.google.Chrome"] = true;
    rig.addMeetTab(4, "abc-defg-hij", QJsonArray{false, false});
    auto stream = rig.service->calls();
    const int scans = rig.scans();
    rig.service->perform(CallAction::toggleMute);
    const auto press = std::find_if(rig.bridge.requests.begin(), rig.bridge.requests.end(),
                                    [](const auto &r) { return r.second.value("script") == "pressKey"; });
    QVERIFY(press != rig.bridge.requests.end());
    QCOMPARE(press->second.value("tab").toInteger(), 4);
    QCOMPARE(press->second.value("key").toString(), QStringLiteral("d"));
    // One extra poll 1.2 s after the command, besides the loop's (due at 2 s).
    rig.clock.advance(1.19);
    QCOMPARE(rig.scans(), scans + 1); // the command's own look at the tabs
    rig.clock.advance(0.01);
    QCOMPARE(rig.scans(), scans + 2);
}

void MeetCallServiceTest::destroyingTheServiceEndsItsWaits()
{
    Rig rig;
    rig.bridge.connectBrowser(BrowserKind::chromium);
    rig.permissions["com.google.Chrome"] = true;
    rig.addMeetTab(4, "abc-defg-hij", QJsonArray{false, false});
    rig.collect();
    rig.service->perform(CallAction::toggleMute);
    // Two coroutines wait on the clock: the loop's pause and the look after the command.
    QCOMPARE(rig.clock.pending(), 2);
    rig.service.reset();
    // Both ended inside the destructor: nothing is left waiting for a time that may never come.
    QCOMPARE(rig.clock.pending(), 0);
    const int requests = rig.bridge.requests.size();
    rig.clock.advance(60);
    QCOMPARE(rig.bridge.requests.size(), requests);
}

QTEST_GUILESS_MAIN(MeetCallServiceTest)
#include "MeetCallServiceTest.moc"
