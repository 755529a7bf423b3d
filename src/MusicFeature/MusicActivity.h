#pragma once

#include "Domain/MediaValues.h"
#include "Platform/Clock.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class MediaService;

// The model behind everything the notch shows about the playing track: the closed notch's
// wings and track banner and the expanded music section. It calms the raw now-playing stream:
// a change of track (title or artist differs) is held back for swapDelay while the section
// fades the old track out, then applied with the banner shown for bannerDuration. Values that
// arrive during the hold are coalesced into the last one.
//
// Every property notifies only when its value really changes. Main thread only.
class MusicActivity : public QObject
{
    Q_OBJECT
public:
    // Width of each wing beside the closed notch while the music activity is shown.
    static constexpr qreal wingWidth = 37;
    // How much the closed notch grows while the banner shows: width on each side, height down.
    static QSizeF bannerGrow() { return {12, 42.5}; }
    static constexpr double swapDelay = 0.18;
    static constexpr double bannerDuration = 1.7;
    // The largest size a cover is drawn at, in points (the music section's). Covers are decoded
    // as the views draw them, filling a square of this size at the highest pixel ratio of the
    // screens, and no larger.
    static constexpr qreal largestCover = 56;
    // A cover of more pixels than this is not decoded at all (no artwork, as for bytes that are
    // not an image).
    static constexpr qint64 maxCoverPixels = 4096 * 4096;
    // No decode of a cover allocates more than this, whatever its header says: no more than a
    // cover at the pixel limit would hold decoded whole. A cover whose decoder would need more is
    // refused like one over the pixel limit.
    static constexpr qint64 maxDecodeBytes = maxCoverPixels * 4;

    MusicActivity(MediaService &service, Clock &clock, QObject *parent = nullptr);
    ~MusicActivity() override;

    // Every value of the media service's now-playing stream.
    void update(std::optional<NowPlaying> value);
    // Every value of the media service's route stream.
    void updateRoute(const AudioRoute &route);

    const std::optional<NowPlaying> &nowPlaying() const { return m_nowPlaying; }
    const std::optional<AudioRoute> &route() const { return m_route; }
    // The cover, no larger than it is drawn; a null image when there is none or the bytes do
    // not decode. New artwork bytes are decoded off the main thread, so the cover (and its tint)
    // follows them a moment later, the latest bytes winning over any decoded before; artwork
    // that goes away is cleared at once.
    const QImage &artwork() const { return m_artwork; }
    // A colour of the cover (white without one); the closed notch's waveform is drawn in it.
    const QColor &tint() const { return m_tint; }
    // The last moment an applied value, or the value it replaced, was playing.
    const QDateTime &playedAt() const { return m_playedAt; }
    bool showsBanner() const { return m_showsBanner; }
    bool isSwapping() const { return m_isSwapping; }
    MediaService &service() const { return m_service; }

    // The cover's average colour with its brightness raised to at least 0.6, opaque, so that it
    // stays visible on the black notch. White for a null image; a transparent image counts as
    // black (premultiplied average), which gives a mid grey.
    static QColor tintColor(const QImage &image);

    // A decoded cover and its tint.
    struct Decoded
    {
        QImage image;
        QColor tint = Qt::white;
    };
    // The image in `bytes` as a view filling an `edge` × `edge` square shows it: its centre
    // square, scaled down to `edge` (never up). The tint is that of the whole image, not only of
    // the part shown. Only JPEG and PNG are decoded, a row at a time, so that a decode holds the
    // drawn square and the decoder's rows, and never more than maxDecodeBytes. A null image and a
    // white tint when the bytes are neither, do not decode, or have more than maxCoverPixels
    // pixels, or when the decoder would need more than maxDecodeBytes, or a JPEG's scans ask
    // for far more work than a photo's (refused as soon as they do). Safe on any thread.
    static Decoded decodeCover(const QByteArray &bytes, int edge);

    // The start of `playedAt`: long before anything played.
    static QDateTime distantPast();

Q_SIGNALS:
    void nowPlayingChanged();
    void routeChanged();
    void artworkChanged();
    void tintChanged();
    void playedAtChanged();
    void showsBannerChanged();
    void isSwappingChanged();

private:
    void apply(std::optional<NowPlaying> value);
    void showBanner();
    void setShowsBanner(bool shows);
    void setIsSwapping(bool swapping);
    void decodeLater(QByteArray bytes);
    void startDecode(QByteArray bytes, quint64 request);
    void coverDecoded(quint64 request, const QImage &image, const QColor &tint);
    void setCover(const QImage &image, const QColor &tint);

    MediaService &m_service;
    Clock &m_clock;
    std::optional<NowPlaying> m_nowPlaying;
    std::optional<AudioRoute> m_route;
    QImage m_artwork;
    QColor m_tint = Qt::white;
    QDateTime m_playedAt = distantPast();
    bool m_showsBanner = false;
    bool m_isSwapping = false;
    std::optional<NowPlaying> m_pending;
    ClockTimer m_swap;
    ClockTimer m_bannerHide;
    // Covers: the latest asked for, whether a decode runs, and the bytes waiting for it to end.
    quint64 m_coverRequest = 0;
    bool m_decoding = false;
    std::optional<QByteArray> m_coverWaiting;
    // Decodes that end after the activity is gone find this expired.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// True when both values are present and name different tracks (title or artist differs).
bool isTrackChange(const std::optional<NowPlaying> &from, const std::optional<NowPlaying> &to);

// The animated waveform's bar heights. Heights depend only on the bar index and the time, so
// every waveform with the same step shows the same pattern at the same moment.
namespace WaveformHeights {
// Whole steps since 2001-01-01 00:00:00 UTC, truncated toward zero.
qint64 tick(const QDateTime &t, double step);
// The bar hash modulo 1000 (0…999), in wrapping unsigned 64-bit arithmetic.
int barHash(int bar, qint64 tick);
// Height of bar `bar` at `tick` while playing: height × (0.3 + 0.7 × hash / 1000).
double barHeight(int bar, qint64 tick, double height);
}

// Feeds every value of `service`'s now-playing stream to `activity` until the stream ends or
// the activity is destroyed. Before each value it applies the focus rule: when playback starts
// (from nothing, or from a paused value) more than 5 s after it last stopped, `focusMusic` is
// called so that the next opening of the notch shows the music section. Requests the stream,
// which starts the media watcher: call once.
void watchNowPlaying(MediaService &service, MusicActivity &activity, Clock &clock,
                     std::function<void()> focusMusic);
// Feeds every value of `service`'s route stream to `activity`.
void watchAudioRoute(MediaService &service, MusicActivity &activity);

// The focus rule on its own: remembers when playback last stopped and answers, for each new
// value against the activity's current one, whether the music section should take focus.
class MusicFocusRule
{
public:
    bool shouldFocus(const std::optional<NowPlaying> &previous,
                     const std::optional<NowPlaying> &value, const QDateTime &now);

private:
    QDateTime m_stoppedAt = MusicActivity::distantPast();
};
