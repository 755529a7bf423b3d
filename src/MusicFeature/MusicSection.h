#pragma once

#include "Domain/MediaValues.h"
#include "Platform/Clock.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class CallActivity;
class CallLayout;
class DeviceList;
class DeviceMenu;
class MusicActivity;
class QLabel;
class Cover;
class ViewAnimator;
class Waveform;

namespace MusicProgress {
// The position shown at `now`: elapsed, advanced while playing, floored at 0 and capped at the
// duration when there is one.
double shownPosition(const NowPlaying &track, const QDateTime &now);
// Where a click or drag that ends at `x` on a bar `width` wide seeks to: the duration times the
// fraction (limited to 0…1); none without a duration.
std::optional<double> seekTarget(double x, double width, const std::optional<double> &duration);
}

// The symbol of the current output device, "speaker.wave.2.fill" when it is not known.
QString outputSymbol(const std::optional<AudioRoute> &route);

// One control of the music row: a symbol (with an optional dot under it) centred in all the room
// it is given, the whole rectangle clickable.
class Control : public QAbstractButton
{
    Q_OBJECT
public:
    Control(QString symbol, int size, QColor color, bool dot, QWidget *parent = nullptr);
    void setLook(const QString &symbol, int size, const QColor &color, bool dot);
    const QString &symbol() const { return m_symbol; }
    const QColor &color() const { return m_color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_size;
    QColor m_color;
    bool m_dot;
};

// The elapsed time, the bar and the remaining time; a click or drag on the bar seeks when it
// ends. Redraws once a second while shown and playing.
class Progress : public QWidget
{
    Q_OBJECT
public:
    Progress(MusicActivity &activity, Clock &clock, QWidget *parent = nullptr);
    QString elapsedText() const;
    QString remainingText() const;
    // The bar's rectangle in this widget's coordinates.
    QRectF barRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void schedule();
    double textWidth() const;

    QPointer<MusicActivity> m_activity;
    Clock &m_clock;
    bool m_pressedOnBar = false;
    ClockTimer m_next;
};

// The "music" section's page: cover, title and artist, waveform, progress, the five controls
// and the audio device list. A blank 60 pt page without a track. While a track change swaps in,
// the track fades out, blurs by 6 pt and shrinks to 97 %, and comes back with the new one, each
// way with the notch's fade (under reduced motion it only fades).
class MusicSection : public QWidget
{
    Q_OBJECT
public:
    MusicSection(MusicActivity &activity, Clock &clock, QWidget *parent = nullptr);

    DeviceMenu &menu() const { return *m_menu; }
    Control *firstControl() const { return m_first; }
    Control *playControl() const { return m_play; }
    Control *previousControl() const { return m_previous; }
    Control *nextControl() const { return m_next; }
    Control *outputControl() const { return m_output; }
    Progress *progress() const { return m_progress; }
    QString titleText() const;
    QString artistText() const;
    bool showsTrack() const;
    qreal trackOpacity() const;
    // How far the track is shown: 1 at rest, 0 swapped out.
    ViewAnimator &swapAnimator() const { return *m_swap; }

private:
    void refresh();
    void applySwap();

    QPointer<MusicActivity> m_activity;
    DeviceMenu *m_menu;
    QWidget *m_track;
    Cover *m_cover;
    QLabel *m_title;
    QLabel *m_artist;
    Waveform *m_waveform;
    Progress *m_progress;
    Control *m_first;
    Control *m_previous;
    Control *m_play;
    Control *m_next;
    Control *m_output;
    DeviceList *m_list;
    ViewAnimator *m_swap;
};

// The "call" section's page: the call layout while a call is shown, else a blank 60 pt page.
class CallSection : public QWidget
{
    Q_OBJECT
public:
    CallSection(CallActivity &activity, MusicActivity &music, Clock &clock, std::function<void()> setup,
                QWidget *parent = nullptr);
    CallLayout *layoutView() const { return m_layout; }

private:
    QPointer<CallActivity> m_activity;
    CallLayout *m_layout;
};
