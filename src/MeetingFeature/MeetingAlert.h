#pragma once

#include "Domain/CalendarValues.h"
#include "Platform/Clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QUrl>

#include <functional>
#include <optional>

class CalendarService;
class DefaultsStore;
class SleepMonitor;

// What the meeting alert works with; owned by the composition root and outliving the alert.
struct MeetingAlertDependencies
{
    Clock &clock;
    DefaultsStore &defaults; // "calendar.dismissed"
    // Hands a join link to the desktop (production: ChildProcess::openUrl). Only https and
    // http links ever reach it.
    std::function<bool(const QUrl &)> openURL;
    // Feedback when a new meeting comes up. Linux desktops have no haptic engine, so the
    // application passes nothing; tests count the calls.
    std::function<void()> haptic = {};
    // Wake from sleep: timers do not run while the machine sleeps, so the alert evaluates again
    // on wake. Optional.
    SleepMonitor *sleep = nullptr;
};

// Decides which meeting the closed notch announces. It keeps the latest list of meetings and
// announces a meeting from 60 s before its start until its end: the first such meeting in list
// order is current(), the others are counted in moreCount(). A meeting first seen more than
// 600 s after its start is never announced in this process; a dismissed (or joined) meeting is
// never announced again, and dismissals survive a relaunch for 86400 s.
//
// The alert re-evaluates when a list arrives, on dismiss() and at the moments its answer can
// change (a meeting's start − 60 s or its end); it does not tick while no meeting is near.
class MeetingAlert : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *dismissedKey = "calendar.dismissed";
    // The size of the closed notch's alert slot while a meeting is current.
    static QSizeF cardSize() { return {531, 98}; }

    explicit MeetingAlert(MeetingAlertDependencies dependencies, QObject *parent = nullptr);
    ~MeetingAlert() override;

    // The meeting to announce, if any.
    const std::optional<Meeting> &current() const { return m_current; }
    // How many other meetings are alertable now.
    int moreCount() const { return m_moreCount; }
    // The last meeting that was current; never reset, so the card keeps its content while the
    // alert slot closes.
    const std::optional<Meeting> &lastShown() const { return m_lastShown; }

    // Takes the complete list of meetings (the calendar's meetings stream) and evaluates.
    void update(QList<Meeting> meetings);
    // Opens the current meeting's join link (https or http only) and dismisses it.
    void join();
    // Dismisses the current meeting for good and stores the dismissal.
    void dismiss();

    // Recomputes current(), moreCount() and lastShown() for the clock's time now.
    void evaluate();

    // When the alert will evaluate next by itself (none when nothing can change by waiting).
    std::optional<QDateTime> nextWake() const { return m_wakeAt; }

Q_SIGNALS:
    void currentChanged();
    void moreCountChanged();
    void lastShownChanged();

private:
    void loadDismissed();
    void scheduleWake(const QDateTime &now);

    MeetingAlertDependencies m_deps;
    std::optional<Meeting> m_current;
    int m_moreCount = 0;
    std::optional<Meeting> m_lastShown;
    QList<Meeting> m_meetings;
    QSet<QString> m_shown;
    QSet<QString> m_skipped;
    QHash<QString, double> m_dismissed; // seconds since 1970 of each dismissal
    ClockTimer m_wake;
    std::optional<QDateTime> m_wakeAt;
};

// Feeds every list of the calendar's meetings stream to `alert` until the stream ends or the
// alert is destroyed. Requests the stream, which starts the calendar's sync loop: call once,
// in the notch instance only.
void watchMeetings(CalendarService &calendar, MeetingAlert &alert);
