#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include "Platform/Clock.h"

#include <vector>

class MusicActivity;
class ViewAnimator;

// A cover: the image scaled to fill a `size` square (overflow cut), or a faint square with a
// music note; clipped to rounded corners of `radius`.
class Cover : public QWidget
{
    Q_OBJECT
public:
    Cover(QImage image, qreal size, qreal radius, QWidget *parent = nullptr);
    void setImage(const QImage &image);
    void setGeometryOf(qreal size, qreal radius);
    const QImage &image() const { return m_image; }
    qreal coverSize() const { return m_size; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    qreal m_size;
    qreal m_radius;
};

// A row of bars whose heights come from a fixed hash of the bar index and the time (see
// WaveformHeights), so all waveforms with the same step move alike. While playing and visible it
// takes new heights once per step, waking on the Clock at the step boundaries; paused or hidden
// it does not wake at all, and every bar is a dot `barWidth` high.
//
// Where it can animate (a ViewMotion environment without reduced motion) the bars glide to each
// new height with an ease-in-out lasting one step, and down to dots when playback stops (and up
// from them when it starts); under reduced motion they step. A glide is drawn in two frames, at
// its middle and at its end, so a playing waveform wakes twice a step, the end of one glide
// being the start of the next. The bars are a few points tall: more frames would show nothing
// more, and the glide runs for as long as music plays. A wake whose heights equal those drawn
// paints nothing, and a paint covers the waveform alone.
class Waveform : public QWidget
{
    Q_OBJECT
public:
    struct Style
    {
        int bars = 5;
        qreal spacing = 1.75;
        qreal height = 10;
        qreal barWidth = 2;
        double step = 0.18;
    };

    Waveform(Clock &clock, Style style, QColor color, QWidget *parent = nullptr);

    void setPlaying(bool playing);
    void setColor(const QColor &color);
    bool isPlaying() const { return m_playing; }
    // The heights drawn now, bar by bar.
    QList<qreal> barHeights() const;
    // The heights of the current step, where the bars are going.
    QList<qreal> targetHeights() const;
    // Whether a wake-up is scheduled (only while visible, and playing or gliding).
    bool isTicking() const { return m_ticking; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The bars move from `from` to `to` in one step from `start`.
    struct Glide
    {
        std::vector<double> from;
        std::vector<double> to;
        QDateTime start;
    };

    qint64 currentTick(const QDateTime &now) const;
    std::vector<double> targets() const;
    bool glides() const;
    std::vector<double> heightsAt(const QDateTime &t) const;
    void glideTo(std::vector<double> to, const QDateTime &start);
    void draw(std::vector<double> heights);
    void wake();
    void scheduleWake(const QDateTime &now);

    Clock &m_clock;
    Style m_style;
    QColor m_color;
    bool m_playing = false;
    bool m_ticking = false;
    qint64 m_tick = 0;
    Glide m_glide;
    std::vector<double> m_drawn;
    ClockTimer m_next;
};

// The closed notch's left wing: the cover at 20 pt (28 pt and 5 pt lower while the track
// banner shows), corner radius a quarter of its size. The change springs with the alert
// motions (in when the banner comes, out when it goes); it jumps under reduced motion.
class MusicWingLeading : public QWidget
{
    Q_OBJECT
public:
    explicit MusicWingLeading(MusicActivity &activity, QWidget *parent = nullptr);
    Cover *cover() const { return m_cover; }
    // The cover's size and drop as drawn now.
    ViewAnimator &animator() const { return *m_look; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void place();
    QPointer<MusicActivity> m_activity;
    Cover *m_cover;
    ViewAnimator *m_look; // {size, drop}
};

// The closed notch's right wing: a five-bar waveform in the activity's tint, 5 pt lower while
// the track banner shows (springing as the left wing does).
class MusicWingTrailing : public QWidget
{
    Q_OBJECT
public:
    MusicWingTrailing(MusicActivity &activity, Clock &clock, QWidget *parent = nullptr);
    Waveform *waveform() const { return m_waveform; }
    // The waveform's drop as drawn now.
    ViewAnimator &animator() const { return *m_drop; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void place();
    QPointer<MusicActivity> m_activity;
    Waveform *m_waveform;
    ViewAnimator *m_drop;
};

// The track banner under the closed notch: a music note and "title • artist" (the title alone
// without an artist), one line, shown while the activity's showsBanner is true; empty without
// a track.
class MusicBanner : public QWidget
{
    Q_OBJECT
public:
    explicit MusicBanner(MusicActivity &activity, QWidget *parent = nullptr);
    // The line shown, empty without a track.
    QString text() const { return m_text; }
    // Opacity of the row: 1 while the banner shows, else 0.
    qreal rowOpacity() const { return m_opacity; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    QPointer<MusicActivity> m_activity;
    QString m_text;
    qreal m_opacity = 0;
};

// "title • artist", or the title alone when the artist is empty.
QString bannerText(const QString &title, const QString &artist);
