#pragma once

#include "CalendarFeature/DayLayout.h"
#include "CalendarFeature/UrlOpener.h"

#include <QAbstractButton>
#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class DayTimeline;
class LinkText;
struct TimelineFonts;

// The "Join" capsule of a meeting: white, blue semibold text. Opens the event's join link
// (https or http only) and changes nothing else.
class JoinButton final : public QAbstractButton
{
    Q_OBJECT
public:
    JoinButton(const CalendarEvent &event, UrlOpener opener, QWidget *parent);
    void setEvent(const CalendarEvent &event);
    // Drawn at this opacity (0.35 while another block's preview is open).
    void setFade(double fade)
    {
        if (fade != m_fade) {
            m_fade = fade;
            update();
        }
    }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void open();
    CalendarEvent m_event;
    UrlOpener m_opener;
    double m_fade = 1.0;
};

// The content of an open preview: title row, time range, location and notes with their links,
// and Join while the meeting has not ended.
class PreviewContent final : public QWidget
{
    Q_OBJECT
public:
    PreviewContent(UrlOpener opener, QWidget *parent);
    void setEvent(const CalendarEvent &event, const QDateTime &now, const QString &timeRange);
    const CalendarEvent &shownEvent() const { return m_event; }
    QAbstractButton *joinButton() const { return m_join; }
    LinkText *location() const { return m_location; }
    LinkText *notes() const { return m_notes; }
    // The natural height at `width`.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

    // Called by a click on the preview outside its details.
    std::function<void()> onClose;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void place();
    CalendarEvent m_event;
    QString m_timeRange;
    bool m_canJoin = false;
    JoinButton *m_join;
    LinkText *m_location;
    LinkText *m_notes;
};

// The drawing surface inside the timeline's scroll area: hour rows, blocks, the current-time
// marker, and the join buttons and preview as child widgets.
class TimelineCanvas final : public QWidget
{
    Q_OBJECT
public:
    TimelineCanvas(DayTimeline &timeline, UrlOpener opener);

    // Rebuilds the layout and the child widgets from the timeline's state.
    void rebuild();
    const QList<TimelineItem> &items() const { return m_items; }
    QRectF blockRect(const TimelineItem &item) const;
    QAbstractButton *joinButton(const QString &eventID) const;
    PreviewContent *preview() const { return m_previewContent; }
    const std::optional<QString> &hovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool isPreviewed(const TimelineItem &item) const;
    int itemAt(const QPointF &pos) const;
    void paintBlock(QPainter &p, const TimelineItem &item, const TimelineFonts &fonts) const;
    void placeChildren();

    DayTimeline &m_timeline;
    UrlOpener m_opener;
    QList<TimelineItem> m_items;
    QHash<QString, JoinButton *> m_joins;
    PreviewContent *m_previewContent;
    std::optional<QString> m_hovered;
};
