#include "Nuvek/FirstRun.h"

#include "Nuvek/WelcomeFlag.h"
#include "OnboardingFeature/Tour.h"
#include "Platform/DefaultsStore.h"
#include "Domain/PreferencesService.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcApp)

namespace {
void call(const std::function<void()> &f)
{
    if (f)
        f();
}
}

OnboardedServices::OnboardedServices(Makers makers)
    : m_makers(std::move(makers))
{
}

void OnboardedServices::startActivityMonitoring()
{
    if (m_activityStarted)
        return;
    if (m_makers.hasStore && !m_makers.hasStore())
        return;
    m_activityStarted = true;
    call(m_makers.makeActivityMonitor);
    startDevices();
}

void OnboardedServices::startDevices()
{
    if (m_devicesStarted)
        return;
    m_devicesStarted = true;
    call(m_makers.makeDevices);
}

FirstRun::FirstRun(FirstRunInputs inputs, QObject *parent)
    : QObject(parent)
    , m_inputs(std::move(inputs))
{
}

bool FirstRun::onboardingDone() const
{
    return WelcomeFlag::onboardingDone(m_inputs.defaults);
}

void FirstRun::beginOnboarding()
{
    qCDebug(lcApp) << "first run: get started";
    m_inputs.welcome.setShowing(false);
    m_inputs.preferences.setLaunchAtLogin(true);
    call(m_inputs.collapseAll);
    continueOnboarding();
}

void FirstRun::continueOnboarding()
{
    if (onboardingDone())
        return;
    m_inputs.tour.start();
}

void FirstRun::finishOnboarding()
{
    m_inputs.defaults.setValue(QString::fromLatin1(WelcomeFlag::onboardingDoneKey), true);
    qCDebug(lcApp) << "first run: onboarding done";
    m_inputs.services.startActivityMonitoring();
}

void FirstRun::tourEnded()
{
    qCDebug(lcApp) << "first run: tour ended";
    call(m_inputs.collapseAll);
    if (!onboardingDone())
        call(m_inputs.showOnboardingWindow);
}

void FirstRun::followTour()
{
    if (m_following)
        return;
    m_following = true;
    connect(&m_inputs.tour, &Tour::indexChanged, this, &FirstRun::schedulePass);
    connect(&m_inputs.welcome, &WelcomeFlag::showingChanged, this, &FirstRun::schedulePass);
}

void FirstRun::schedulePass()
{
    if (m_passScheduled)
        return;
    m_passScheduled = true;
    QMetaObject::invokeMethod(this, &FirstRun::pass, Qt::QueuedConnection);
}

void FirstRun::pass()
{
    m_passScheduled = false;
    Tour &tour = m_inputs.tour;
    if (tour.index() && m_inputs.welcome.showing()) {
        // The tour shows the feature sections, which the welcome hides.
        tour.end();
    } else if (const std::optional<TourStop> stop = tour.current()) {
        qCDebug(lcApp).noquote() << "first run: tour at" << stop->id;
        if (m_hadStop) {
            if (m_inputs.select)
                m_inputs.select(stop->id);
        } else if (m_inputs.open) {
            m_inputs.open(stop->id, true);
        }
    }
    m_hadStop = tour.current().has_value();
}
