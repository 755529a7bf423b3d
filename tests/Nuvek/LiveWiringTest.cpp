// How the music, call and device activities, the browser and Bluetooth permissions plug into the
// application: the closed notch's columns and the sections from the activities' state, the call
// rule, the ready page's previews, the permission items and the diagnostics' permission lines.
#include "LiveTestDoubles.h"
#include "Support/ManualClock.h"
#include "Support/FakeBrowserBridge.h"

#include "ActivityMonitor/BrowserAccess.h"
#include "DeviceFeature/DeviceActivity.h"
#include "DeviceFeature/DeviceViews.h"
#include "MusicFeature/CallActivity.h"
#include "MusicFeature/CallViews.h"
#include "MusicFeature/MusicActivity.h"
#include "MusicFeature/MusicSection.h"
#include "MusicFeature/MusicViews.h"
#include "Nuvek/AccessItems.h"
#include "Nuvek/BluetoothPermission.h"
#include "Nuvek/ClosedNotchContent.h"
#include "Nuvek/Diagnostics.h"
#include "Nuvek/MediaWiring.h"
#include "Nuvek/NotchSections.h"
#include "Nuvek/WelcomeFlag.h"
#include "OnboardingFeature/ReadyPage.h"
#include "OnboardingFeature/Tour.h"
#include "Platform/DefaultsStore.h"
#include "Support/AwaitTask.h"
#include "Support/Screenshot.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>

namespace {

NowPlaying track(const QString &title, bool playing, const QDateTime &at)
{
    NowPlaying value;
    value.title = title;
    value.artist = QStringLiteral("Artist");
    value.timestamp = at;
    value.isPlaying = playing;
    return value;
}

Call meetCall(const QString &browser = QStringLiteral("Chrome"))
{
    return Call{QStringLiteral("abc-defg-hij"), browser, false, false, std::nullopt};
}

// The three activities over fake services, plugged into the closed notch and the sections.
struct Rig
{
    ManualClock clock;
    FakeMediaService media;
    FakeCallService calls;
    MusicActivity music{media, clock};
    CallActivity call{calls, clock, [](const QString &) { return std::optional<QString>(); }};
    DeviceActivity device{clock};
    WelcomeFlag welcome{false};
    Tour tour{{{QStringLiteral("ready"), QStringLiteral("r")}}};
    int setups = 0;
    std::unique_ptr<ClosedNotchContent> closed;
    std::vector<NotchSectionItem> sections;

    Rig()
    {
        ClosedNotchInputs inputs;
        plugDeviceColumn(inputs, device);
        plugCallColumn(inputs, call, clock);
        plugMusicColumn(inputs, music, clock);
        closed = std::make_unique<ClosedNotchContent>(std::move(inputs), welcome, tour);
        SectionInputs pages;
        plugCallAndMusicSections(pages, call, music, clock, [this] { ++setups; });
        sections = makeNotchSections(welcome, tour, std::move(pages));
    }

    const NotchSectionItem &section(const QString &id) const
    {
        return *std::find_if(sections.begin(), sections.end(), [&id](const NotchSectionItem &s) { return s.id == id; });
    }
};

template<typename View>
bool makes(const std::optional<ClosedNotchContent::ViewChoice> &choice)
{
    if (!choice || !choice->make)
        return false;
    std::unique_ptr<QWidget> view(choice->make());
    return qobject_cast<View *>(view.get()) != nullptr;
}

} // namespace

class LiveWiringTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void closedColumnsFollowTheActivities();
    void callAndMusicSections();
    void callRule();
    void readyPreviewsAreSamplesOfTheirOwn();
    void browserStatus_data();
    void browserStatus();
    void accessItems();
    void bluetoothPermissionAsksInTheBackground();
    void diagnosticsPermissionLines();
};

void LiveWiringTest::closedColumnsFollowTheActivities()
{
    Rig rig;
    QSignalSpy changed(rig.closed.get(), &ClosedNotchContent::changed);
    QCOMPARE(rig.closed->activityID(), std::nullopt);

    // A playing track: the music wings and banner; a change of track raises the banner.
    rig.music.update(track(QStringLiteral("One"), true, rig.clock.now()));
    QVERIFY(!changed.isEmpty());
    QCOMPARE(rig.closed->activityID(), QStringLiteral("music"));
    QCOMPARE(rig.closed->wingWidth(), 37.0);
    QVERIFY(makes<MusicWingLeading>(rig.closed->leadingView()));
    QVERIFY(makes<MusicWingTrailing>(rig.closed->trailingView()));
    QVERIFY(makes<MusicBanner>(rig.closed->bannerView()));
    QCOMPARE(rig.closed->bannerGrow(), QSizeF(0, 0));
    rig.music.update(track(QStringLiteral("Two"), true, rig.clock.now()));
    rig.clock.advance(MusicActivity::swapDelay + 0.01);
    QCOMPARE(rig.closed->bannerGrow(), QSizeF(12, 42.5));

    // A call takes the wings from the music; a device that connects takes them from the call.
    rig.call.update(meetCall());
    QCOMPARE(rig.closed->activityID(), QStringLiteral("call"));
    QCOMPARE(rig.closed->wingWidth(), 60.0);
    QVERIFY(makes<CallWingLeading>(rig.closed->leadingView()));
    QVERIFY(makes<CallWingTrailing>(rig.closed->trailingView()));
    QCOMPARE(rig.closed->bannerView(), std::nullopt);
    rig.device.show(ConnectedDevice{QStringLiteral("Buds: Pro"), QStringLiteral("airpodspro"), std::nullopt, 50}, false);
    QCOMPARE(rig.closed->activityID(), QStringLiteral("device:Buds: Pro"));
    QCOMPARE(rig.closed->wingWidth(), 38.0);
    QVERIFY(makes<DeviceWingLeading>(rig.closed->leadingView()));
    QVERIFY(makes<DeviceWingTrailing>(rig.closed->trailingView()));

    // The device goes by itself; the call comes back, and after it the paused music shows nothing.
    rig.clock.advance(DeviceActivity::hideDelay + 0.01);
    QCOMPARE(rig.closed->activityID(), QStringLiteral("call"));
    rig.call.update(std::nullopt);
    rig.music.update(track(QStringLiteral("Two"), false, rig.clock.now()));
    QCOMPARE(rig.closed->activityID(), std::nullopt);
    QCOMPARE(rig.closed->isActivityVisible(), false);
}

void LiveWiringTest::callAndMusicSections()
{
    Rig rig;
    const NotchSectionItem &call = rig.section(QStringLiteral("call"));
    const NotchSectionItem &music = rig.section(QStringLiteral("music"));
    QVERIFY(!call.isVisible() && !music.isVisible());

    rig.music.update(track(QStringLiteral("One"), true, rig.clock.now()));
    QVERIFY(music.isVisible());
    rig.call.update(meetCall());
    QVERIFY(call.isVisible());
    // Paused before the call started: the music section gives way to the call.
    rig.clock.advance(1);
    rig.music.update(track(QStringLiteral("One"), false, rig.clock.now().addSecs(-5)));
    rig.call.update(std::nullopt);
    rig.clock.advance(1);
    rig.call.update(meetCall());
    QVERIFY(!music.isVisible());

    std::unique_ptr<QWidget> callPage(call.content());
    auto *section = qobject_cast<CallSection *>(callPage.get());
    QVERIFY(section);
    std::unique_ptr<QWidget> musicPage(music.content());
    QVERIFY(qobject_cast<MusicSection *>(musicPage.get()));
}

void LiveWiringTest::callRule()
{
    ManualClock clock;
    FakeCallService calls;
    CallActivity activity(calls, clock, [](const QString &) { return std::optional<QString>(); });
    int focused = 0;
    QStringList guides;
    watchCalls(calls, activity, [&focused] { ++focused; }, [&guides](const QString &browser) { guides << browser; });

    // The first call after none takes the focus; the next value of the same call does not.
    calls.callsSender.send(meetCall(QStringLiteral("Brave")));
    QTRY_VERIFY(activity.call().has_value());
    QCOMPARE(focused, 1);
    Call muted = meetCall(QStringLiteral("Brave"));
    muted.isMicMuted = true;
    calls.callsSender.send(muted);
    QTRY_COMPARE(activity.call()->isMicMuted, std::optional<bool>(true));
    QCOMPARE(focused, 1);

    // A call that ends while set-up-later is chosen runs the guide for its browser, once.
    activity.setSetupLater(true);
    calls.callsSender.send(std::nullopt);
    QTRY_VERIFY(!activity.call().has_value());
    QCOMPARE(guides, QStringList{QStringLiteral("Brave")});
    QVERIFY(!activity.setupLater());
    calls.callsSender.send(meetCall());
    QTRY_COMPARE(focused, 2);
    calls.callsSender.send(std::nullopt);
    QTRY_VERIFY(!activity.call().has_value());
    QCOMPARE(guides.size(), 1);
}

void LiveWiringTest::readyPreviewsAreSamplesOfTheirOwn()
{
    Rig rig;
    ReadyPreviews previews(rig.calls, rig.media, rig.clock);
    QCOMPARE(previews.call().call()->code, QStringLiteral("sample"));
    QCOMPARE(previews.call().call()->browser, QStringLiteral("Chrome"));
    QVERIFY(previews.music().nowPlaying()->isPlaying);
    QCOMPARE(previews.device().device()->name, QStringLiteral("AirPods Pro"));
    QCOMPARE(previews.device().device()->battery, std::optional<int>(80));
    // The sample device stays; the live activities are untouched.
    rig.clock.advance(DeviceActivity::hideDelay * 2);
    QVERIFY(previews.device().device().has_value());
    QVERIFY(!rig.call.call() && !rig.music.nowPlaying() && !rig.device.device());

    ReadyPage page(previews.wings());
    QCOMPARE(page.previews().size(), 3);
    QVERIFY(qobject_cast<CallWingLeading *>(page.previews()[0]->leading()));
    // The music wings size themselves by their place, so the preview gives them the closed
    // notch's wing width.
    QWidget *musicWing = page.previews()[1]->trailing();
    QVERIFY(musicWing->findChild<MusicWingTrailing *>());
    QCOMPARE(musicWing->width(), int(MusicActivity::wingWidth));
    QVERIFY(qobject_cast<DeviceWingTrailing *>(page.previews()[2]->trailing()));
    page.resize(740, 200);
    saveScreenshot(&page, QStringLiteral("ready-page-previews"));
}

void LiveWiringTest::browserStatus_data()
{
    QTest::addColumn<std::optional<bool>>("permission");
    QTest::addColumn<bool>("callControl");
    QTest::addColumn<std::optional<bool>>("works");
    QTest::addColumn<AccessStatus>("status");
    const std::optional<bool> none;
    QTest::newRow("undetermined") << none << true << std::optional<bool>(true) << AccessStatus::notAsked;
    QTest::newRow("refused") << std::optional<bool>(false) << true << std::optional<bool>(true) << AccessStatus::denied;
    QTest::newRow("allowed, no call control") << std::optional<bool>(true) << false << none << AccessStatus::granted;
    QTest::newRow("allowed, call control works") << std::optional<bool>(true) << true << std::optional<bool>(true)
                                                 << AccessStatus::granted;
    QTest::newRow("allowed, call control off") << std::optional<bool>(true) << true << std::optional<bool>(false)
                                               << AccessStatus::needsSetup;
    QTest::newRow("allowed, call control unknown") << std::optional<bool>(true) << true << none
                                                   << AccessStatus::needsSetup;
}

void LiveWiringTest::browserStatus()
{
    QFETCH(std::optional<bool>, permission);
    QFETCH(bool, callControl);
    QFETCH(std::optional<bool>, works);
    QFETCH(AccessStatus, status);
    QCOMPARE(browserAccessStatus(permission, callControl, works), status);
}

void LiveWiringTest::accessItems()
{
    ManualClock clock;
    QTemporaryDir dir;
    DefaultsStore defaults(dir.filePath(QStringLiteral("defaults.json")));
    FakeBrowserBridge bridge;
    bridge.installedKinds = {BrowserKind::chromium, BrowserKind::brave};
    BrowserAccess access(&bridge, defaults, clock);
    BluetoothState bluetooth = BluetoothState::unknown;
    int bluetoothRequests = 0;
    AccessServices services;
    services.browsers = &access;
    services.defaults = &defaults;
    services.bluetooth = [&bluetooth] { return bluetooth; };
    services.requestBluetooth = [&bluetoothRequests] { ++bluetoothRequests; };

    // A default browser that is not installed, or none: only the Bluetooth item.
    services.defaultBrowser = QStringLiteral("com.microsoft.edgemac");
    QCOMPARE(makeAccessItems(services).size(), 1);
    services.defaultBrowser = std::nullopt;
    QCOMPARE(makeAccessItems(services).first().id, QStringLiteral("bluetooth"));

    // Chromium stands for Chrome. Without the setup (the settings window) the remembered
    // call-control flag decides between needing setup and granted.
    services.defaultBrowser = QStringLiteral("com.google.Chrome");
    const QList<AccessItem> items = makeAccessItems(services);
    QCOMPARE(items.size(), 2);
    const AccessItem &browser = items[0];
    QCOMPARE(browser.id, QStringLiteral("com.google.Chrome"));
    QCOMPARE(browser.name, QStringLiteral("Chromium"));
    QCOMPARE(browser.ask, QStringLiteral("Allow\u2026"));
    QCOMPARE(browser.status(), AccessStatus::notAsked);
    bridge.connectBrowser(BrowserKind::chromium, false);
    QCOMPARE(browser.status(), AccessStatus::denied);
    bridge.connectBrowser(BrowserKind::chromium, true);
    QCOMPARE(browser.status(), AccessStatus::needsSetup);
    defaults.setValue(QStringLiteral("meetScripting.com.google.Chrome"), true);
    QCOMPARE(browser.status(), AccessStatus::granted);

    const AccessItem &bt = items[1];
    QCOMPARE(bt.name, QStringLiteral("Bluetooth"));
    QCOMPARE(bt.status(), AccessStatus::notAsked);
    bluetooth = BluetoothState::noService;
    QCOMPARE(bt.status(), AccessStatus::unavailable);
    QCOMPARE(bt.unavailable, QStringLiteral("No Bluetooth service"));
    bluetooth = BluetoothState::noAdapter;
    QCOMPARE(bt.status(), AccessStatus::denied);
    bluetooth = BluetoothState::ready;
    QCOMPARE(bt.status(), AccessStatus::granted);
    awaitTask(bt.request());
    QCOMPARE(bluetoothRequests, 1);
}

void LiveWiringTest::bluetoothPermissionAsksInTheBackground()
{
    ManualClock clock;
    std::atomic<int> reads{0};
    std::optional<bool> adapter = true;
    BluetoothPermission permission(clock, [&reads, &adapter] {
        ++reads;
        return adapter;
    });
    // Asked, it starts reading; until the answer comes in the state is unknown.
    QCOMPARE(permission.state(), BluetoothState::unknown);
    QTRY_COMPARE(permission.state(), BluetoothState::ready);
    // Asked every second by a row, BlueZ is asked again only after maxAge.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(permission.state(), BluetoothState::ready);
        clock.advance(0.5);
    }
    QCOMPARE(reads.load(), 1);
    // No service answers any more: that is known, not unknown.
    adapter = std::nullopt;
    clock.advance(BluetoothPermission::maxAge);
    permission.state();
    QTRY_COMPARE(reads.load(), 2);
    QTRY_COMPARE(permission.state(), BluetoothState::noService);
}

void LiveWiringTest::diagnosticsPermissionLines()
{
    const QStringList lines = permissionLines(
        std::optional<bool>(true),
        {{QStringLiteral("Brave Browser"), std::optional<bool>(false)}, {QStringLiteral("Google Chrome"), std::nullopt}});
    QCOMPARE(lines, (QStringList{QStringLiteral("Bluetooth: allowed"), QStringLiteral("Brave Browser: denied"),
                                 QStringLiteral("Google Chrome: not asked")}));
    QCOMPARE(permissionLines(std::nullopt, {}), QStringList{QStringLiteral("Bluetooth: not asked")});
}

QTEST_MAIN(LiveWiringTest)
#include "LiveWiringTest.moc"
