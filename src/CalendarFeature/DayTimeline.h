#pragma once

#include "CalendarFeature/CalendarSystem.h"
#include "CalendarFeature/DayLayout.h"
#include "CalendarFeature/UrlOpener.h"

#include <QScrollArea>

#include <optional>

class QAbstractButton;
class QVariantAnimation;
class TimelineCanvas;

// One day as a vertically scrolling grid of 24 hours: an hour label and a hairline at every
// hour, the day's timed events as coloured blocks side by side where they overlap, a red marker
// at the current time on today, a Join button on each meeting from 15 minutes before its start
// until its end, and a preview that opens inside a block when it is clicked (title, times,
// location and notes with their links, Join). Event text is drawn as plain text only; join and
// text links reach the opener only with the schemes LinkRules allows, checked at the click.
//
// The host passes the day, the current minute and the day's events; the timeline owns the
// preview state and reports it, so the host can take Escape while a preview is open.
class DayTimeline : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr double hour = 40; // points per hour

    DayTimeline(CalendarSystem cal, UrlOpener opener, bool reduceMotion = false, QWidget *parent = nullptr);
    ~DayTimeline() override;

    // Shows `events` on the day that begins at `day`. A new day closes the preview and scrolls
    // to the day's start.
    void setDay(const QDateTime &day, const QDateTime &now, QList<CalendarEvent> events);
    // The panel opened or closed: closes the preview; scrolls to the start when it opened.
    void setExpanded(bool expanded);

    const QDateTime &day() const { return m_day; }
    const QDateTime &now() const { return m_now; }
    const QList<CalendarEvent> &events() const { return m_events; }
    const CalendarSystem &calendar() const { return m_cal; }

    // The preview: the event of the open (or last opened) preview, and whether it is open.
    const std::optional<CalendarEvent> &preview() const { return m_preview; }
    bool previewOpen() const { return m_previewOpen; }
    void openPreview(const CalendarEvent &event);
    void closePreview();
    // A click on a block: closes its open preview, or opens (moves) the preview to it.
    void togglePreview(const CalendarEvent &event);

    // The layout of the day's events, the grid position of an instant, and where things are.
    QList<TimelineItem> layout() const;
    double yPosition(const QDateTime &t) const;
    QRectF blockRect(const QString &eventID) const; // in canvas coordinates
    QAbstractButton *joinButton(const QString &eventID) const; // the block's, when shown
    QAbstractButton *previewJoinButton() const;
    QWidget *previewWidget() const;
    TimelineCanvas *canvas() const { return m_canvas; }
    double previewShift() const { return m_previewShift; }
    bool topFadeShown() const;

    // Scrolls to the start of the day's interesting part (now on today, else the first event,
    // else 08:00), without animation.
    void scrollToStart();
    // Scrolls so that content y is at the top (clamped), animated unless reduced motion is on.
    void scrollTo(double y, bool animated);

Q_SIGNALS:
    void previewOpenChanged(bool open);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;

private:
    friend class TimelineCanvas;
    void relayout();
    void setPreviewOpen(bool open);
    void previewMeasured(double height);

    CalendarSystem m_cal;
    UrlOpener m_opener;
    bool m_reduceMotion;
    QDateTime m_day;
    QDateTime m_dayEnd;
    QDateTime m_now;
    QList<CalendarEvent> m_events;
    std::optional<CalendarEvent> m_preview;
    bool m_previewOpen = false;
    double m_openHeight = 0;
    double m_previewShift = 0;
    QDateTime m_previewShiftStart;
    TimelineCanvas *m_canvas;
    QWidget *m_fade;
    QVariantAnimation *m_scroll;
};
