// Dictation as the launch wires it when the launch environment brings a controller's ports (the
// running application brings none): the recording wings and the failure card in the closed
// notch, the "widgets" page and its rule, the reload of the dictation settings, and the settings
// window's dictation actions arriving over the bus. Without ports, nothing of it shows.
#include "PanelShot.h"
#include "WiringRig.h"

#ifdef NUVEK_DICTATION_PORTS
#include "Dictation/DesktopDictation.h"
#endif
#include "Dictation/LocalDictation.h"
#include "NotchShell/NotchController.h"
#include "NotchShell/NotchPanel.h"
#include "Nuvek/AppDictation.h"
#include "Nuvek/ClosedNotchContent.h"
#include "Nuvek/SettingsActions.h"
#include "Nuvek/SettingsCopy.h"
#include "Platform/DBusNotificationBus.h"
#include "PreferencesStore/UserDefaultsPreferences.h"
#include "Support/FakeDictationPorts.h"
#include "Support/FakeInstanceRegistry.h"
#include "WidgetsFeature/RecordingWings.h"
#include "WidgetsFeature/WidgetsPage.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

const Hotkey f5{0x47, 0, false, QStringLiteral("F5")};

// The fake ports a launch is given (owned by the delegate once made), and what they saw.
struct Ports
{
    FakeRecorder *recorder = nullptr;
    FakeTranscriber *transcriber = nullptr;
    FakeDelivery *delivery = nullptr;
    FakeTaps *taps = nullptr;
    FakeModels *models = nullptr;
    QString modelsFolder;
    QList<DesktopPanel> panelsOpened;

    std::function<void(LaunchEnvironment &)> install()
    {
        return [this](LaunchEnvironment &environment) {
            environment.makeDictation = [this](const DictationSystemContext &context) {
                modelsFolder = context.modelsFolder;
                auto system = std::make_unique<DictationSystem>();
                auto recording = std::make_unique<FakeRecorder>();
                auto transcribing = std::make_unique<FakeTranscriber>();
                auto delivering = std::make_unique<FakeDelivery>();
                auto tapping = std::make_unique<FakeTaps>();
                auto storing = std::make_unique<FakeModels>();
                recorder = recording.get();
                transcriber = transcribing.get();
                delivery = delivering.get();
                taps = tapping.get();
                models = storing.get();
                system->recorder = std::move(recording);
                system->transcriber = std::move(transcribing);
                system->delivery = std::move(delivering);
                system->taps = std::move(tapping);
                system->models = std::move(storing);
                system->panels = DesktopPanels{[](DesktopPanel) { return true; },
                                               [this](DesktopPanel panel) { panelsOpened << panel; }};
                return system;
            };
        };
    }
};

// Dictation switched on with F5 and the model `ready` or missing, as the settings window writes
// it; then the notch instance's reload after "changed".
void switchOn(WiringRig &rig, bool ready = true)
{
    UserDefaultsPreferences &preferences = *rig.delegate->preferencesObject();
    preferences.setDictationHotkey(f5);
    preferences.setDictationModel(ready ? DictationModelState(DictationModelReady{}) : DictationModelMissing{});
    preferences.setDictationOn(true);
    rig.delegate->reloadAfterChange();
    rig.clock.advance(0.3);
}

// A press of the hot key held `seconds` long.
void press(WiringRig &rig, Ports &ports, double seconds)
{
    ports.taps->callbacks.onDown();
    rig.clock.advance(seconds);
    ports.taps->callbacks.onUp();
}

// The top middle of a panel, where the closed notch and its alert card are.
const QRect closedArea(250, 0, 500, 110);

template<typename View>
View *made(const std::optional<ClosedNotchContent::ViewChoice> &choice, std::unique_ptr<QWidget> &holder)
{
    if (!choice || !choice->make)
        return nullptr;
    holder.reset(choice->make());
    return qobject_cast<View *>(holder.get());
}

} // namespace

class AppDictationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { qunsetenv("DISPLAY"); }
    void withoutPortsNothingShows();
    void listeningShowsTheWings();
    void failures_data();
    void failures();
    void widgetsSectionFollowsTheSettings();
    void settingsActionsReachTheController();
    void desktopPortsCompose();
};

void AppDictationTest::withoutPortsNothingShows()
{
    WiringRig rig;
    QVERIFY(!rig.delegate->dictationObject());
    QVERIFY(!rig.steps.contains(QStringLiteral("dictation")));
    switchOn(rig);
    QVERIFY(!rig.section(QStringLiteral("widgets")));
    ClosedNotchContent &closed = *rig.delegate->closedContentObject();
    QVERIFY(closed.column() != ClosedNotchContent::Column::dictation);
    QCOMPARE(closed.alertCard(), ClosedNotchContent::Card::none);
    // The settings window's dictation actions find nothing to act on.
    SettingsActions &actions = *rig.delegate->settingsActionsObject();
    const QString entry = QUuid::createUuid().toString(QUuid::WithoutBraces);
    actions.handleSettingsAction(SettingsMessageKind::dictationClear, std::nullopt);
    actions.handleSettingsAction(SettingsMessageKind::dictationDelete, entry);
    actions.handleSettingsAction(SettingsMessageKind::dictationPaste, entry);
    actions.handleSettingsAction(SettingsMessageKind::dictationRemove, std::nullopt);
    rig.clock.advance(1);
    QVERIFY(!rig.delegate->dictationObject());
}

void AppDictationTest::listeningShowsTheWings()
{
    Ports ports;
    WiringRig rig(true, ports.install());
    LocalDictation *controller = rig.delegate->dictationObject();
    QVERIFY(controller);
    // Made before the settings messages are observed, in the data folder's "models".
    QVERIFY(rig.steps.indexOf(QStringLiteral("dictation")) < rig.steps.indexOf(QStringLiteral("messages")));
    QCOMPARE(ports.modelsFolder, rig.home.dataFolder() + QStringLiteral("/models"));
    // Switched off at launch: no tap. The reload after the settings changed installs it.
    QCOMPARE(ports.taps->installs, 0);
    switchOn(rig);
    QCOMPARE(ports.taps->installs, 1);
    QCOMPARE(ports.taps->hotkey, std::optional<Hotkey>(f5));

    ClosedNotchContent &closed = *rig.delegate->closedContentObject();
    QVERIFY(closed.column() != ClosedNotchContent::Column::dictation);
    QSignalSpy changed(&closed, &ClosedNotchContent::changed);
    ports.taps->callbacks.onDown();
    QVERIFY(std::holds_alternative<DictationListening>(controller->state()));
    QVERIFY(!changed.isEmpty());
    QCOMPARE(closed.column(), ClosedNotchContent::Column::dictation);
    QCOMPARE(closed.activityID(), std::optional<QString>(QStringLiteral("dictation")));
    QCOMPARE(closed.wingWidth(), RecordingWings::wingWidth);
    QCOMPARE(closed.alertCard(), ClosedNotchContent::Card::none);
    std::unique_ptr<QWidget> leading, trailing;
    auto *left = made<RecordingLeading>(closed.leadingView(), leading);
    auto *right = made<RecordingTrailing>(closed.trailingView(), trailing);
    QVERIFY(left && right);
    QCOMPARE(left->kind(), RecordingWings::Kind::listening);
    QCOMPARE(right->kind(), RecordingWings::Kind::listening);
    ports.recorder->level(0.3f);
    // The notch renders the new activity on its next turn, then pauses between the wings of two
    // activities.
    QCoreApplication::processEvents();
    rig.clock.advance(0.5);
    shootPanel(QStringLiteral("closed-notch-recording-wings"), closedArea);

    // Released, transcribed and pasted: the wings give way.
    rig.clock.advance(0.5);
    ports.taps->callbacks.onUp();
    QTRY_COMPARE(ports.delivery->pasted, QStringList{QStringLiteral("hello world")});
    QVERIFY(std::holds_alternative<DictationIdle>(controller->state()));
    QVERIFY(closed.column() != ClosedNotchContent::Column::dictation);
}

void AppDictationTest::failures_data()
{
    using Setup = std::function<void(Ports &)>;
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<bool>("wings");
    QTest::addColumn<QString>("message"); // of the alert card; empty: no card

    QTest::newRow("the microphone fails to start")
        << Setup([](Ports &p) { p.recorder->failStart = Recorder::StartError{false, QStringLiteral("busy")}; })
        << false << QStringLiteral("Dictation failed");
    QTest::newRow("no microphone")
        << Setup([](Ports &p) { p.recorder->failStart = Recorder::StartError{true, QString()}; }) << false
        << QStringLiteral("Turn on the microphone to dictate");
    QTest::newRow("no accessibility") << Setup([](Ports &p) { p.delivery->isTrusted = false; }) << false
                                      << QStringLiteral("Text copied · Allow Accessibility to paste");
    QTest::newRow("no speech: the wings, no card") << Setup([](Ports &p) { p.recorder->peak = 0; }) << true << QString();
}

void AppDictationTest::failures()
{
    QFETCH(std::function<void(Ports &)>, setup);
    QFETCH(bool, wings);
    QFETCH(QString, message);

    Ports ports;
    WiringRig rig(true, ports.install());
    switchOn(rig);
    setup(ports);
    press(rig, ports, 1);
    LocalDictation &controller = *rig.delegate->dictationObject();
    QTRY_VERIFY(std::holds_alternative<DictationFailed>(controller.state()));

    ClosedNotchContent &closed = *rig.delegate->closedContentObject();
    QCOMPARE(closed.column() == ClosedNotchContent::Column::dictation, wings);
    if (message.isEmpty()) {
        QCOMPARE(closed.alertCard(), ClosedNotchContent::Card::none);
        QCOMPARE(closed.alertSize(), QSizeF(0, 0));
        return;
    }
    QCOMPARE(closed.leadingView().has_value(), false);
    QCOMPARE(closed.alertCard(), ClosedNotchContent::Card::dictation);
    QCOMPARE(closed.alertSize(), RecordingWings::alertSize);
    std::unique_ptr<QWidget> holder;
    auto *card = made<DictationAlert>(closed.alertView(), holder);
    QVERIFY(card);
    QCOMPARE(card->message(), message);
    if (QString::fromLatin1(QTest::currentDataTag()) == QLatin1String("no microphone"))
        shootPanel(QStringLiteral("closed-notch-dictation-alert"), closedArea);

    // The failure shows for 6 s; then the slot closes.
    rig.clock.advance(6);
    QVERIFY(std::holds_alternative<DictationIdle>(controller.state()));
    QCOMPARE(closed.alertSize(), QSizeF(0, 0));
}

void AppDictationTest::widgetsSectionFollowsTheSettings()
{
    Ports ports;
    WiringRig rig(true, ports.install());
    const QString widgets = QStringLiteral("widgets");
    QVERIFY(!rig.section(widgets));

    // On with the model still downloading: not yet.
    switchOn(rig, false);
    QCOMPARE(ports.models->installs, 1);
    QVERIFY(!rig.section(widgets));

    // The finished download makes the model ready, and the notch lists its sections again.
    NotchController *firstDisplay = firstNotch(*rig.delegate);
    QVERIFY(firstDisplay);
    NotchController &notch = *firstDisplay;
    QSignalSpy relisted(&notch, &NotchController::contentChanged);
    Q_EMIT ports.models->gate.opened();
    QTRY_VERIFY(std::holds_alternative<DictationModelReady>(rig.delegate->preferencesObject()->dictationModel()));
    QVERIFY(!relisted.isEmpty());
    const NotchSectionItem *item = rig.section(widgets);
    QVERIFY(item);
    QCOMPARE(item->width(), 620);
    std::unique_ptr<QWidget> content(item->content());
    auto *page = qobject_cast<WidgetsPage *>(content.get());
    QVERIFY(page);
    QCOMPARE(page->status(), WidgetsPage::Status::hint);
    QCOMPARE(page->keyCap()->text(), QStringLiteral("F5"));

    if (qEnvironmentVariableIsSet("NUVEK_SHOTS")) {
        rig.delegate->screenManagerObject()->open(widgets, false);
        shootPanel(QStringLiteral("notch-widgets-page"), QRect(130, 0, 740, 110));
    }

    // Switched off: gone again.
    relisted.clear();
    rig.delegate->preferencesObject()->setDictationOn(false);
    QVERIFY(!relisted.isEmpty());
    QVERIFY(!rig.section(widgets));
}

void AppDictationTest::settingsActionsReachTheController()
{
    Ports ports;
    WiringRig rig(true, ports.install());
    switchOn(rig);
    LocalDictation &controller = *rig.delegate->dictationObject();
    press(rig, ports, 1);
    QTRY_COMPARE(controller.history().size(), 1);
    ports.transcriber->answer = QStringLiteral("second thought");
    press(rig, ports, 1);
    QTRY_COMPARE(controller.history().size(), 2);
    const QString first = controller.history().last().id.toString(QUuid::WithoutBraces);

    // A settings instance of this program on the same bus: its actions travel in the hand-off
    // file, and it hears "dictation" after every change of the history.
    FakeInstanceHub instances;
    FakeInstanceRegistry registry(instances);
    DBusNotificationBus bus(QDBusConnection::sessionBus(), QStringLiteral("/app/nuvek/Nuvek"));
    InstanceMessages settings(bus, registry, rig.home.dataFolder());
    int announced = 0;
    settings.observeSettingsMessage(SettingsMessageKind::dictation, [&announced](auto) { ++announced; });

    ports.delivery->pasted.clear();
    settings.sendSettingsAction(SettingsMessageKind::dictationPaste, first, false);
    QTRY_VERIFY(!QFile::exists(rig.home.dataFolder() + QStringLiteral("/settings-action")));
    rig.clock.advance(0.3);
    QCOMPARE(ports.delivery->pasted, QStringList{QStringLiteral("hello world")});

    settings.sendSettingsAction(SettingsMessageKind::dictationDelete, first, false);
    QTRY_COMPARE(controller.history().size(), 1);
    QCOMPARE(controller.history().first().text, QStringLiteral("second thought"));
    QTRY_VERIFY(announced >= 1);

    settings.sendSettingsAction(SettingsMessageKind::dictationClear, std::nullopt, false);
    QTRY_VERIFY(controller.history().isEmpty());

    settings.sendSettingsAction(SettingsMessageKind::dictationRemove, std::nullopt, false);
    QTRY_COMPARE(ports.models->removes, 1);
}

void AppDictationTest::desktopPortsCompose()
{
#ifndef NUVEK_DICTATION_PORTS
    QSKIP("built without dictation's desktop ports (NUVEK_BUILD_DICTATION=OFF)");
#else
    // Where Qt does not draw on X11 the desktop's ports (an X11 key tap and delivery) are not
    // made, so there is no controller.
    {
        WiringRig elsewhere(true, [](LaunchEnvironment &environment) { environment.makeDictation = makeDesktopDictation; });
        QVERIFY(!elsewhere.delegate->dictationObject());
    }
    // On X11, here without an X display or a model: the controller is made, starts idle, and
    // with dictation off touches neither the network nor the microphone.
    WiringRig rig(true, [](LaunchEnvironment &environment) {
        environment.makeDictation = makeDesktopDictation;
        environment.windowSystem = WindowSystem::x11;
    });
    LocalDictation *controller = rig.delegate->dictationObject();
    QVERIFY(controller);
    QVERIFY(std::holds_alternative<DictationIdle>(controller->state()));
    QVERIFY(controller->history().isEmpty());
    QVERIFY(!rig.section(QStringLiteral("widgets")));
#endif
}

QTEST_MAIN(AppDictationTest)
#include "AppDictationTest.moc"
