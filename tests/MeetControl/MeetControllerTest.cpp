// Meet tabs through the bridge: which addresses are Meet calls, which page answers are states,
// and which tab an action reaches.
#include "Support/FakeBrowserBridge.h"
#include "Support/AwaitTask.h"

#include "MeetControl/MeetController.h"

#include <QJsonArray>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QJsonValue>)

namespace {

QJsonObject tab(qint64 id, qint64 window, int index, const QString &url, bool active = false, bool focused = false)
{
    return {{"id", id}, {"window", window}, {"index", index}, {"url", url}, {"active", active}, {"focused", focused},
            {"incognito", false}};
}

// A browser whose tabs answer the state script by tab id (absent id: the script fails).
struct Browser
{
    QJsonArray tabs;
    std::map<qint64, QJsonValue> states;
};

void serve(FakeBrowserBridge &bridge, std::map<BrowserKind, Browser> browsers)
{
    bridge.answer = [browsers](BrowserKind kind, const QJsonObject &r) -> std::optional<QJsonValue> {
        auto b = browsers.find(kind);
        if (b == browsers.end())
            return std::nullopt;
        const QString op = r.value("op").toString();
        if (op == "tabs")
            return b->second.tabs;
        if (op == "access")
            return true;
        if (op == "close")
            return true;
        if (op == "run" && r.value("script") == "pressKey")
            return true;
        auto s = b->second.states.find(r.value("tab").toInteger());
        if (s == b->second.states.end())
            return std::nullopt;
        return s->second;
    };
}

const QJsonValue talking = QJsonArray{false, true};

}

class MeetControllerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void meetCode_data();
    void meetCode();
    void stateAnswers_data();
    void stateAnswers();
    void scanKeepsBrowserWindowAndTabOrder();
    void actionsReachOnlyTheCallsTab_data();
    void actionsReachOnlyTheCallsTab();
    void closesTabsContainingText();
    void malformedTabEntriesAreSkipped();
};

void MeetControllerTest::meetCode_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<std::optional<QString>>("code");
    const std::optional<QString> none;
    const std::optional<QString> abc = QStringLiteral("abc-defg-hij");

    QTest::newRow("plain") << "https://meet.google.com/abc-defg-hij" << abc;
    QTest::newRow("query") << "https://meet.google.com/abc-defg-hij?authuser=1&pli=1" << abc;
    QTest::newRow("trailing path") << "https://meet.google.com/abc-defg-hij/extra" << abc;
    QTest::newRow("fragment") << "https://meet.google.com/abc-defg-hij#x" << abc;
    QTest::newRow("bar in the query") << "https://meet.google.com/abc-defg-hij?x=a|b" << abc;
    QTest::newRow("host in upper case") << "https://MEET.GOOGLE.COM/abc-defg-hij" << abc;
    QTest::newRow("upper-case code") << "https://meet.google.com/ABC-defg-hij" << none;
    QTest::newRow("start page") << "https://meet.google.com/" << none;
    QTest::newRow("landing") << "https://meet.google.com/landing?code=abc-defg-hij" << none;
    QTest::newRow("longer segment") << "https://meet.google.com/abc-defg-hijk" << none;
    QTest::newRow("digits") << "https://meet.google.com/abc-d3fg-hij" << none;
    QTest::newRow("subdomain") << "https://x.meet.google.com/abc-defg-hij" << none;
    QTest::newRow("lookalike host") << "https://meet.google.com.evil.test/abc-defg-hij" << none;
    QTest::newRow("code elsewhere") << "https://www.google.com/search?q=meet.google.com/abc-defg-hij" << none;
    QTest::newRow("user info") << "https://meet.google.com@evil.test/abc-defg-hij" << none;
    QTest::newRow("plain http") << "http://meet.google.com/abc-defg-hij" << none;
    QTest::newRow("bar in the path") << "https://meet.google.com/abc-defg-hij|off" << none;
    QTest::newRow("not an address") << "meet.google.com/abc-defg-hij" << none;
    QTest::newRow("empty") << "" << none;
}

void MeetControllerTest::meetCode()
{
    QFETCH(QString, url);
    QFETCH(std::optional<QString>, code);
    QCOMPARE(MeetController::meetCode(url), code);
}

void MeetControllerTest::stateAnswers_data()
{
    QTest::addColumn<std::optional<QJsonValue>>("answer");
    QTest::addColumn<bool>("isCall");
    QTest::addColumn<std::optional<bool>>("mic");
    QTest::addColumn<std::optional<bool>>("camera");
    QTest::addColumn<bool>("scriptingOff");

    QTest::newRow("muted, camera on") << std::optional<QJsonValue>(QJsonArray{true, false}) << true << std::optional<bool>(true)
                                      << std::optional<bool>(false) << false;
    QTest::newRow("script could not run") << std::optional<QJsonValue>() << true << std::optional<bool>() << std::optional<bool>()
                                          << true;
    QTest::newRow("null: not in the call yet") << std::optional<QJsonValue>(QJsonValue::Null) << false << std::optional<bool>()
                                               << std::optional<bool>() << false;
    QTest::newRow("one value") << std::optional<QJsonValue>(QJsonArray{true}) << false << std::optional<bool>()
                               << std::optional<bool>() << false;
    QTest::newRow("three values") << std::optional<QJsonValue>(QJsonArray{true, false, true}) << false
                                  << std::optional<bool>() << std::optional<bool>() << false;
    QTest::newRow("numbers") << std::optional<QJsonValue>(QJsonArray{1, 0}) << false << std::optional<bool>()
                             << std::optional<bool>() << false;
    QTest::newRow("text null") << std::optional<QJsonValue>(QJsonValue("null")) << false << std::optional<bool>()
                               << std::optional<bool>() << false;
    QTest::newRow("text off") << std::optional<QJsonValue>(QJsonValue("off")) << false << std::optional<bool>()
                              << std::optional<bool>() << false;
    QTest::newRow("object") << std::optional<QJsonValue>(QJsonObject{{"0", true}, {"1", true}}) << false
                            << std::optional<bool>() << std::optional<bool>() << false;
}

void MeetControllerTest::stateAnswers()
{
    QFETCH(std::optional<QJsonValue>, answer);
    QFETCH(bool, isCall);
    QFETCH(std::optional<bool>, mic);
    QFETCH(std::optional<bool>, camera);
    QFETCH(bool, scriptingOff);
    const MeetController::Tab meetTab{7, 1, 0, "https://meet.google.com/abc-defg-hij", true, true, false};
    const auto call = MeetController::callFrom(MeetBrowser::brave, meetTab, answer);
    QCOMPARE(call.has_value(), isCall);
    if (call)
        QCOMPARE(*call, (MeetCall{"abc-defg-hij", MeetBrowser::brave, mic, camera, scriptingOff, 7}));
    // A tab that is not a Meet call gives nothing, whatever it answers.
    const MeetController::Tab other{8, 1, 1, "https://example.test/abc-defg-hij", true, true, false};
    QVERIFY(!MeetController::callFrom(MeetBrowser::brave, other, answer));
}

void MeetControllerTest::scanKeepsBrowserWindowAndTabOrder()
{
    FakeBrowserBridge bridge;
    bridge.installedKinds = {BrowserKind::chromium, BrowserKind::edge, BrowserKind::brave};
    bridge.connectBrowser(BrowserKind::chromium);
    bridge.connectBrowser(BrowserKind::brave);
    Browser chromium;
    chromium.tabs = {tab(1, 10, 0, "https://meet.google.com/aaa-aaaa-aaa"), tab(2, 10, 1, "https://example.test/?q=bbb-bbbb-bbb"),
                     tab(3, 11, 0, "https://meet.google.com/ccc-cccc-ccc?a|b"), tab(4, 11, 1, "https://meet.google.com/ddd-dddd-ddd"),
                     tab(5, 11, 2, "https://meet.google.com/aaa-aaaa-aaa")};
    chromium.states = {{1, talking}, {2, talking}, {3, QJsonArray{true, true}}, {4, QJsonValue::Null}, {5, talking}};
    Browser brave;
    brave.tabs = {tab(9, 20, 0, "https://meet.google.com/eee-eeee-eee")}; // its script fails
    serve(bridge, {{BrowserKind::chromium, chromium}, {BrowserKind::brave, brave}});

    MeetController meet(bridge);
    // Brave first as asked; Edge is not connected and contributes nothing.
    const auto calls = awaitTask(meet.scanMeetTabs({MeetBrowser::brave, MeetBrowser::edge, MeetBrowser::chrome}));
    QVERIFY(calls);
    const QList<MeetCall> expected{
        {"eee-eeee-eee", MeetBrowser::brave, std::nullopt, std::nullopt, true, 9},
        {"aaa-aaaa-aaa", MeetBrowser::chrome, false, true, false, 1},
        {"ccc-cccc-ccc", MeetBrowser::chrome, true, true, false, 3},
        {"aaa-aaaa-aaa", MeetBrowser::chrome, false, true, false, 5},
    };
    QCOMPARE(*calls, expected);
    // The decoy tab was never scripted.
    for (const auto &[kind, r] : bridge.requests)
        QVERIFY(r.value("tab").toInteger() != 2);
    QVERIFY(awaitTask(meet.scanMeetTabs({}))->isEmpty());
}

void MeetControllerTest::actionsReachOnlyTheCallsTab_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<qint64>("callTab");
    QTest::addColumn<QJsonObject>("expected");

    QTest::newRow("leave closes the call's tab") << int(MeetAction::leave) << qint64(5)
                                                 << QJsonObject{{"op", "close"}, {"tab", 5}};
    QTest::newRow("leave, tab gone: the first tab of the call") << int(MeetAction::leave) << qint64(99)
                                                                << QJsonObject{{"op", "close"}, {"tab", 3}};
    QTest::newRow("mute presses Ctrl+D") << int(MeetAction::toggleMute) << qint64(5)
                                         << QJsonObject{{"op", "run"}, {"tab", 5}, {"script", "pressKey"}, {"key", "d"}};
    QTest::newRow("camera presses Ctrl+E") << int(MeetAction::toggleCamera) << qint64(3)
                                           << QJsonObject{{"op", "run"}, {"tab", 3}, {"script", "pressKey"}, {"key", "e"}};
}

void MeetControllerTest::actionsReachOnlyTheCallsTab()
{
    QFETCH(int, action);
    QFETCH(qint64, callTab);
    QFETCH(QJsonObject, expected);
    FakeBrowserBridge bridge;
    bridge.connectBrowser(BrowserKind::chromium);
    Browser b;
    // Decoys first: their addresses contain the code, but they are not the call.
    b.tabs = {tab(1, 1, 0, "https://calendar.google.com/event?meet=abc-defg-hij"),
              tab(2, 1, 1, "https://meet.google.com/landing?abc-defg-hij"), tab(3, 1, 2, "https://meet.google.com/abc-defg-hij"),
              tab(5, 2, 0, "https://meet.google.com/abc-defg-hij?authuser=1")};
    serve(bridge, {{BrowserKind::chromium, b}});
    MeetController meet(bridge);
    QVERIFY(awaitTask(meet.perform(MeetAction(action), MeetCall{"abc-defg-hij", MeetBrowser::chrome, false, false, false, callTab})));
    QCOMPARE(bridge.requests.size(), 2);
    QCOMPARE(bridge.requests.at(1).second, expected);

    // A call whose code no Meet tab shows any more: nothing is done.
    bridge.requests.clear();
    QVERIFY(awaitTask(meet.perform(MeetAction(action), MeetCall{"zzz-zzzz-zzz", MeetBrowser::chrome, false, false, false, 3})));
    QCOMPARE(bridge.requests.size(), 1);
}

void MeetControllerTest::closesTabsContainingText()
{
    FakeBrowserBridge bridge;
    bridge.connectBrowser(BrowserKind::chromium);
    Browser b;
    b.tabs = {tab(1, 1, 0, "https://accounts.google.com/o/oauth2?client_id=123.apps&x"), tab(2, 1, 1, "https://example.test/"),
              tab(3, 2, 0, "https://accounts.google.com/consent?client_id=123.apps")};
    serve(bridge, {{BrowserKind::chromium, b}});
    MeetController meet(bridge);
    QCOMPARE(awaitTask(meet.closeTabsContaining(BrowserKind::chromium, "client_id=123.apps")), 2);
    QCOMPARE(bridge.requests.at(1).second, (QJsonObject{{"op", "close"}, {"tab", 1}}));
    QCOMPARE(bridge.requests.at(2).second, (QJsonObject{{"op", "close"}, {"tab", 3}}));
    // Not connected there: nothing is asked.
    bridge.requests.clear();
    QCOMPARE(awaitTask(meet.closeTabsContaining(BrowserKind::edge, "client_id")), 0);
    QVERIFY(bridge.requests.isEmpty());
}

void MeetControllerTest::malformedTabEntriesAreSkipped()
{
    const QJsonArray answer{tab(1, 1, 0, "https://a.test/"), QJsonObject{{"id", "2"}, {"window", 1}, {"index", 1}, {"url", "x"}},
                            QJsonObject{{"id", 3}, {"window", 1}, {"index", 2}}, QJsonValue(5),
                            QJsonObject{{"id", -1}, {"window", 1}, {"index", 3}, {"url", "x"}}, tab(6, 1, 4, "https://b.test/")};
    const auto tabs = MeetController::parseTabs(answer);
    QCOMPARE(tabs.size(), 2);
    QCOMPARE(tabs.at(1).id, 6);
    QVERIFY(MeetController::parseTabs(QJsonValue("tabs")).isEmpty());
}

QTEST_GUILESS_MAIN(MeetControllerTest)
#include "MeetControllerTest.moc"
