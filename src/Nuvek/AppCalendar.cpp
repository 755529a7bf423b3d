// The delegate's calendar in the notch: the meeting alert and the task that feeds it the
// calendar's meetings, the "calendar" page, and the meeting card in the closed notch's alert slot.
#include "Nuvek/AppDelegate.h"

#include "CalendarFeature/CalendarSection.h"
#include "CalendarFeature/CalendarSystem.h"
#include "DesignSystem/Motion.h"
#include "GoogleCalendar/GoogleAuth.h"
#include "GoogleCalendar/GoogleCalendarService.h"
#include "MeetingFeature/MeetingAlert.h"
#include "MeetingFeature/MeetingCard.h"
#include "Nuvek/ClosedNotchContent.h"
#include "Nuvek/NotchActions.h"
#include "OnboardingFeature/Tour.h"
#include "Platform/ChildProcess.h"
#include "Platform/DefaultsStore.h"
#include "Platform/SleepMonitor.h"

#include <QPointer>
#include <QUrl>

std::function<bool(const QUrl &)> AppDelegate::urlOpener() const
{
    if (m_environment.openURL)
        return m_environment.openURL;
    return ChildProcess::openUrl;
}

void AppDelegate::makeMeetingAlert()
{
    // Linux desktops have no haptic engine: the alert's feedback hook stays empty.
    m_meetingAlert = std::make_unique<MeetingAlert>(
        MeetingAlertDependencies{m_clock, *m_defaults, urlOpener(), {}, m_sleep.get()});
    stepDone("meetingAlert");
}

void AppDelegate::watchMeetings()
{
    // Asking for the meetings starts the calendar's sync loop.
    ::watchMeetings(*calendar, *m_meetingAlert);
    stepDone("meetings");
}

NotchViewFactory AppDelegate::calendarPage()
{
    const bool canSignIn = GoogleAuth::canSignIn(googleClientID());
    return [this, canSignIn] {
        // The card shows sample events while the tour runs; its settings button collapses the
        // notch and opens the settings at the page listing the accounts, and a build that
        // cannot sign in says so in its place.
        return new CalendarSection(CalendarViewInputs{
            *calendar, m_clock,
            [this] { m_notchActions->openSettingsFromNotch(SettingsPage::general); },
            [this] { return tour && tour->index().has_value(); }, urlOpener(), CalendarSystem(),
            m_motion && m_motion->reduceMotion(), canSignIn});
    };
}

void AppDelegate::fillMeetingColumn(ClosedNotchInputs &closed)
{
    MeetingAlert *alert = m_meetingAlert.get();
    Clock &clock = m_clock;
    closed.meeting.current = [alert] { return alert->current().has_value(); };
    closed.meeting.lastShown = [alert] { return alert->lastShown().has_value(); };
    closed.meeting.card = [alert, &clock] { return new MeetingCard(*alert, clock); };
    closed.meeting.changes = [source = QPointer<MeetingAlert>(alert)](QObject *context, std::function<void()> onChange) {
        if (!source)
            return;
        QObject::connect(source.data(), &MeetingAlert::currentChanged, context, onChange);
        QObject::connect(source.data(), &MeetingAlert::lastShownChanged, context, std::move(onChange));
    };
}
