#pragma once

#include <QObject>
#include <QString>

#include <functional>

class DefaultsStore;
class OnboardedServices;
class PreferencesService;
class Tour;
class WelcomeFlag;

// The services that wait for the end of the onboarding: made during the launch when it was
// done before, else when it is finished. Each is made at most once per run.
class OnboardedServices
{
public:
    struct Makers
    {
        std::function<bool()> hasStore; // the local store opened; empty: it did
        // Each makes its service and keeps it in the delegate; an empty one stands for a service
        // that is not built yet.
        std::function<void()> makeActivityMonitor;
        std::function<void()> makeDevices;
    };
    explicit OnboardedServices(Makers makers);

    // Makes the activity monitor once (only with a store), then starts the devices.
    void startActivityMonitoring();
    // Makes the Bluetooth device service once (and the task that announces its devices).
    void startDevices();

    bool activityMonitoringStarted() const { return m_activityStarted; }
    bool devicesStarted() const { return m_devicesStarted; }

private:
    Makers m_makers;
    bool m_activityStarted = false;
    bool m_devicesStarted = false;
};

// What the first run works with. The notch's operations are closures so the flow does not care
// whether a notch panel exists: an empty one does nothing.
struct FirstRunInputs
{
    DefaultsStore &defaults; // "onboarding.done"
    PreferencesService &preferences;
    WelcomeFlag &welcome;
    Tour &tour;
    std::function<void()> collapseAll;                                   // every expanded panel
    std::function<void(const QString &section, bool makeKey)> open;      // the panel under the pointer
    std::function<void(const QString &section)> select;                  // every expanded panel
    std::function<void()> showOnboardingWindow;                          // at its access step
    OnboardedServices &services;
};

// The first run around the notch:
//
//   1. Launch without "onboarding.done": the welcome is up and the notch opens on "welcome".
//   2. "Get Started" (beginOnboarding): the welcome goes, start at login is turned on, the notch
//      collapses and the tour starts; the tour driver opens the notch at the first stop and
//      switches the open card to each following stop.
//   3. The tour ends (tourEnded: "Skip", "Done" or the driver): the notch collapses and, while
//      the onboarding is not done, the onboarding window opens at its access step.
//   4. Closing that window (finishOnboarding) records "onboarding.done" and starts the services
//      that waited for it: the activity monitor, then the Bluetooth devices.
//
// A run that quits between 2 and 4 starts again at 1: nothing is recorded before 4.
class FirstRun : public QObject
{
    Q_OBJECT
public:
    explicit FirstRun(FirstRunInputs inputs, QObject *parent = nullptr);

    bool onboardingDone() const;

    // The welcome page's action.
    void beginOnboarding();
    // Starts the tour unless the onboarding is done.
    void continueOnboarding();
    // The onboarding window's onFinish: records the onboarding as done, then starts the services.
    void finishOnboarding();
    // The tour's end hook.
    void tourEnded();
    // Arms the tour driver (once, at launch): after every change of the tour's stop or of the
    // welcome, one pass on a later turn of the event loop (changes in between share it) ends a
    // tour started while the welcome is up, else opens the notch at a first stop and switches an
    // open card to each following stop.
    void followTour();

private:
    void schedulePass();
    void pass();

    FirstRunInputs m_inputs;
    bool m_following = false;
    bool m_passScheduled = false;
    bool m_hadStop = false; // the previous pass ended with a current stop
};
