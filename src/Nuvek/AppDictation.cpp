// The delegate's dictation: the controller, when the launch environment brings its ports, and
// what it adds to the application: the recording wings and the failure card of the closed
// notch, the "widgets" page, the reload of its settings, and the settings window's dictation
// actions. The application as shipped makes no controller, so all of it stays dormant there;
// every piece reads the controller when it is used and does nothing without one.
#include "Nuvek/AppDictation.h"

#include "Dictation/LocalDictation.h"
#include "NotchShell/ScreenManager.h"
#include "Nuvek/AppDelegate.h"
#include "Nuvek/ClosedNotchContent.h"
#include "Nuvek/NotchActions.h"
#include "Nuvek/NotchSections.h"
#include "Nuvek/SettingsActions.h"
#include "Nuvek/SettingsCopy.h"
#include "PreferencesStore/UserDefaultsPreferences.h"
#include "WidgetsFeature/RecordingWings.h"
#include "WidgetsFeature/WidgetsPage.h"

#include <QDir>
#include <QLoggingCategory>
#include <QWidget>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

AppDictation::AppDictation() = default;
AppDictation::~AppDictation() = default;

LocalDictation *AppDelegate::dictationObject() const
{
    return dictation ? dictation->controller.get() : nullptr;
}

void AppDelegate::makeDictation()
{
    if (!m_environment.makeDictation)
        return;
    // The models folder's parent holds the history file, which the settings window reads from
    // the data folder.
    const QString modelsFolder = QDir(dataFolder).filePath(QStringLiteral("models"));
    std::unique_ptr<DictationSystem> system =
        m_environment.makeDictation(
            DictationSystemContext{m_clock, *m_networkAccess, modelsFolder,
                                   m_environment.windowSystem == WindowSystem::x11});
    if (!system || !system->recorder || !system->transcriber || !system->delivery || !system->taps || !system->models)
        return;
    dictation = std::make_unique<AppDictation>();
    dictation->system = std::move(system);
    DictationSystem &ports = *dictation->system;
    // Every write to the history or to the dictation settings is announced to a settings window,
    // which reads the history again.
    dictation->controller = std::make_unique<LocalDictation>(LocalDictation::Dependencies{
        dataFolder, *m_preferences, m_clock, *ports.recorder, *ports.transcriber, *ports.delivery, *ports.taps,
        *ports.models, [this] { m_messages->postSettingsMessage(SettingsMessageKind::dictation); }});
    // Creation installs no tap: the hot key works from here on.
    dictation->controller->applyPreferences();
    qCInfo(lcApp) << "dictation controller made";
    stepDone("dictation");
}

void AppDelegate::applyDictationPreferences()
{
    if (LocalDictation *controller = dictationObject())
        controller->applyPreferences();
}

DictationActions AppDelegate::dictationActions()
{
    // Each finds the controller when the action arrives; without one it does nothing.
    const auto onController = [this](auto operation) {
        return [this, operation](auto... entry) {
            if (LocalDictation *controller = dictationObject())
                (controller->*operation)(entry...);
        };
    };
    return DictationActions{onController(&LocalDictation::removeModel),
                            onController(&LocalDictation::deleteEntry),
                            onController(&LocalDictation::clearHistory),
                            onController(&LocalDictation::pasteAgain)};
}

void AppDelegate::plugDictationActions(NotchActionsInputs &actions)
{
    if (!dictation)
        return;
    const DesktopPanels panels = dictation->system->panels;
    if (panels.canOpen(DesktopPanel::sound))
        actions.openSoundInputSettings = [panels] { panels.open(DesktopPanel::sound); };
}

void AppDelegate::plugDictationColumn(ClosedNotchInputs &closed)
{
    LocalDictation *controller = dictationObject();
    if (!controller)
        return;
    // The frame ticker and the motion settings are made with the panels, before any wing is.
    const auto environment = [this, controller] {
        return DictationViewEnvironment{*controller, m_clock, *m_frameTicker, m_motion.get()};
    };
    closed.dictation.state = [controller] { return std::optional<DictationState>(controller->state()); };
    closed.dictation.wings = {[environment] { return new RecordingLeading(environment()); },
                              [environment] { return new RecordingTrailing(environment()); }};
    closed.dictation.alert = [controller, panels = dictation->system->panels] {
        return new DictationAlert(*controller, panels);
    };
    closed.dictation.changes = observeSignal(static_cast<DictationService *>(controller),
                                             &DictationService::stateChanged);
}

void AppDelegate::plugDictationSection(SectionInputs &sections)
{
    LocalDictation *controller = dictationObject();
    UserDefaultsPreferences *preferences = m_preferences.get();
    sections.widgets = [this, preferences] {
        return WidgetsRuleInputs{dictationObject() != nullptr, preferences->dictationOn(),
                                 std::holds_alternative<DictationModelReady>(preferences->dictationModel())};
    };
    if (!controller) {
        sections.pages.widgets = [] { return new QWidget; };
        return;
    }
    const bool micPanel = dictation->system->panels.canOpen(DesktopPanel::sound);
    sections.pages.widgets = [this, controller, preferences, micPanel] {
        WidgetsPage::Inputs inputs{*controller, *preferences,
                                   [this] { m_notchActions->openSettingsFromNotch(SettingsPage::widgets); },
                                   {}};
        if (micPanel)
            inputs.openMicSettings = [this] { m_notchActions->openMicrophoneSettings(); };
        return new WidgetsPage(std::move(inputs));
    };
    // The widgets rule reads two preferences, which the controller writes too (the model's
    // download): the notch lists its sections again when they change.
    const auto relist = [this] {
        if (screenManager)
            screenManager->contentChanged();
    };
    connect(preferences, &PreferencesService::dictationOnChanged, this, relist);
    connect(preferences, &PreferencesService::dictationModelChanged, this, relist);
}
