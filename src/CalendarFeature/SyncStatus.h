#pragma once

#include "CalendarFeature/CalendarSystem.h"
#include "Platform/Clock.h"

#include <QWidget>

#include <functional>
#include <optional>

class CalendarService;
class QAbstractButton;
class QLabel;
class QVariantAnimation;

// The one-line sync state of the calendar card: "Updating events…" beside a spinning refresh
// glyph while a sync runs; "Updated just now" (with a green check), "Updated 7 min ago" or
// "Updated at 9:41 AM" after one; an orange warning, "Couldn’t update" and "Retry" after a
// failed one. The refresh button and "Retry" call `onSync`; the view never syncs by itself.
// The text follows the minutes since the last sync: while it is on screen and the last sync is
// less than an hour old, it wakes once a minute at the last sync's minute mark, never else.
class SyncStatus : public QWidget
{
    Q_OBJECT
public:
    enum class State { idle, updating, failed };

    SyncStatus(CalendarService &calendar, Clock &clock, CalendarSystem cal, std::function<void()> onSync,
               bool reduceMotion = false, QWidget *parent = nullptr);
    ~SyncStatus() override;

    // The status text for the sync state at `now`; none before the first sync.
    static std::optional<QString> statusText(bool syncing, const std::optional<QDateTime> &lastSynced,
                                             const QDateTime &now, const CalendarSystem &cal);

    State state() const;
    // The status text shown now (empty in the failed state and before the first sync).
    QString text() const;
    QAbstractButton *refreshButton() const { return m_refresh; }
    QAbstractButton *retryButton() const { return m_retry; }
    // The glyph's angle in degrees (turns only while syncing with motion allowed).
    qreal glyphAngle() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void scheduleMinute();

    CalendarService &m_calendar;
    Clock &m_clock;
    CalendarSystem m_cal;
    std::function<void()> m_onSync;
    bool m_reduceMotion;
    QWidget *m_statusRow;
    QWidget *m_check;
    QLabel *m_text;
    QAbstractButton *m_refresh;
    QWidget *m_failureRow;
    QAbstractButton *m_retry;
    QVariantAnimation *m_spin;
    ClockTimer m_minute;
};
