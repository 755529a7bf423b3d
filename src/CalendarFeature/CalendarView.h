#pragma once

#include "CalendarFeature/CalendarSystem.h"
#include "CalendarFeature/UrlOpener.h"
#include "Platform/Clock.h"

#include <QWidget>

#include <functional>
#include <optional>

class CalendarService;
class DayTimeline;
class MonthGrid;
class PillButton;
class QAbstractButton;
class QLabel;
class SyncStatus;

// What the calendar card works with.
struct CalendarViewInputs
{
    CalendarService &calendar;
    Clock &clock;
    // Collapses the notch and opens the settings window on the page listing the accounts.
    std::function<void()> onOpenCalendarSettings;
    // True while the guided tour runs: with no signed-in account the day shows sample events.
    std::function<bool()> sample;
    // Opens join links and links in event text (production: ChildProcess::openUrl).
    UrlOpener openURL;
    CalendarSystem cal = CalendarSystem();
    bool reduceMotion = false;
    // False in a build that cannot sign in to Google (it has no client identifier): the card
    // then says so where it would offer to connect or to sign in again.
    bool canSignIn = true;
};

// The calendar card: on the left the month title (a button that switches to the month picker)
// over the month grid; on the right "Today" or the chosen day with the sync status, over the
// day's timeline, or a button to the calendar settings when no account is connected or every
// account must sign in again ("Not available in this build" in its place where signing in
// cannot work).
//
// Keys while it has focus: Left/Right step the month, T returns to today, Ctrl+R syncs, Escape
// closes the month picker or the event preview (and is left to the notch otherwise). It syncs
// by itself when shown or when the notch opens and the last sync is older than 300 s, loads
// months other than the current one from the service, and refreshes at the start of every
// minute while it is on screen.
class CalendarView : public QWidget
{
    Q_OBJECT
public:
    explicit CalendarView(CalendarViewInputs inputs, QWidget *parent = nullptr);
    ~CalendarView() override;

    // State, for the host and for tests.
    const std::optional<QDateTime> &shownMonth() const { return m_month; }
    const std::optional<QDateTime> &selectedDay() const { return m_selected; }
    bool pickerOpen() const { return m_pickerOpen; }
    QString titleText() const;
    QString dayHeaderText() const;
    MonthGrid *monthGrid() const { return m_grid; }
    DayTimeline *timeline() const { return m_timeline; }
    SyncStatus *syncStatus() const { return m_sync; }
    QAbstractButton *monthTitleButton() const { return m_title; }
    // The settings button shown in place of the timeline, if any.
    PillButton *settingsButton() const;
    // The text shown in its place in a build that cannot sign in; null in one that can.
    QLabel *signInUnavailableLabel() const { return m_unavailable; }

    // Operations of the card.
    void showMonth(const QDateTime &date);
    void stepMonth(int months);
    void selectDay(const QDateTime &day);
    void selectMonth(const QDateTime &month);
    void setPickerOpen(bool open);
    void syncIfStale();
    void syncNow();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void render();
    void loadShownMonth();
    void scheduleMinute();
    void expandedChanged();
    void updateEscape();
    QDateTime minuteNow() const;

    CalendarViewInputs m_in;
    std::optional<QDateTime> m_month;
    std::optional<QDateTime> m_selected;
    bool m_pickerOpen = false;
    bool m_expanded = false;
    QAbstractButton *m_title;
    MonthGrid *m_grid;
    QLabel *m_dayHeader;
    SyncStatus *m_sync;
    DayTimeline *m_timeline;
    PillButton *m_connect;
    PillButton *m_signIn;
    QLabel *m_unavailable = nullptr;
    ClockTimer m_minute;
};
