#pragma once

#include "Domain/CalendarValues.h"
#include "Platform/Clock.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

class MeetingAlert;
class QAbstractButton;

// The card that grows out of the closed notch while a meeting is about to start: the provider's
// symbol on a tile of its colour, "MEETING STARTING SOON · <title> · <provider>", a live line
// ("Starts in 1 min", "Starting now", "Started 7 min ago") and the Discard and Join buttons,
// which call the alert's dismiss() and join(). It shows the alert's current meeting, else its
// last shown one (while the alert slot closes), else nothing. 531 × 98 (MeetingAlert::cardSize).
// Meeting titles are outside input: they are only ever drawn as plain text.
class MeetingCard : public QWidget
{
    Q_OBJECT
public:
    MeetingCard(MeetingAlert &alert, Clock &clock, QWidget *parent = nullptr);
    ~MeetingCard() override;

    // The meeting shown, if any.
    std::optional<Meeting> meeting() const;
    // The title line and the time line as drawn.
    QString titleLine() const;
    QString timeLine() const;
    QAbstractButton *discardButton() const { return m_discard; }
    QAbstractButton *joinButton() const { return m_join; }

    QSize sizeHint() const override;

    // The time line's text for a meeting starting at `start`, at `now`.
    static QString timeLabel(const QDateTime &start, const QDateTime &now);
    // When timeLabel(start, ·) next changes after `now`.
    static QDateTime nextLabelChange(const QDateTime &start, const QDateTime &now);
    // The provider colour from a "#RRGGBB" text; orange (#FF9F0A) when it cannot be read.
    static QColor providerColor(const QString &colorHex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void scheduleTick();

    MeetingAlert &m_alert;
    Clock &m_clock;
    QAbstractButton *m_discard;
    QAbstractButton *m_join;
    ClockTimer m_tick;
};
