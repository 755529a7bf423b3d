#include "MusicFeature/MusicActivity.h"

#include "Domain/MediaService.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>

MusicActivity::MusicActivity(MediaService &service, Clock &clock, QObject *parent)
    : QObject(parent), m_service(service), m_clock(clock)
{
}

MusicActivity::~MusicActivity() = default;

QDateTime MusicActivity::distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
}

bool isTrackChange(const std::optional<NowPlaying> &from, const std::optional<NowPlaying> &to)
{
    return from && to && (from->title != to->title || from->artist != to->artist);
}

void MusicActivity::update(std::optional<NowPlaying> value)
{
    m_pending = value;
    if (m_isSwapping)
        return; // the running swap applies the latest pending value
    if (value == m_nowPlaying)
        return;
    if (isTrackChange(m_nowPlaying, value)) {
        // The old track stays while the section fades it out.
        setIsSwapping(true);
        // Owned by the activity, so it dies with it.
        m_swap = m_clock.after(swapDelay, [this] {
            apply(m_pending);
            setIsSwapping(false); // after the apply: the views see both in one update
        });
        return;
    }
    apply(std::move(value));
}

void MusicActivity::updateRoute(const AudioRoute &route)
{
    if (m_route == route)
        return;
    m_route = route;
    Q_EMIT routeChanged();
}

void MusicActivity::apply(std::optional<NowPlaying> value)
{
    const std::optional<NowPlaying> old = std::exchange(m_nowPlaying, std::move(value));
    const auto &current = m_nowPlaying;
    const bool changed = old != current;

    if ((current && current->isPlaying) || (old && old->isPlaying)) {
        const QDateTime now = m_clock.now();
        if (now != m_playedAt) {
            m_playedAt = now;
            Q_EMIT playedAtChanged();
        }
    }

    const std::optional<QByteArray> newBytes = current ? current->artwork : std::nullopt;
    const std::optional<QByteArray> oldBytes = old ? old->artwork : std::nullopt;
    if (newBytes != oldBytes) {
        if (newBytes) {
            decodeLater(*newBytes);
        } else {
            // Whatever is being decoded is for a value that is gone.
            ++m_coverRequest;
            m_coverWaiting.reset();
            setCover({}, Qt::white);
        }
    }

    if (isTrackChange(old, current))
        showBanner();

    if (changed)
        Q_EMIT nowPlayingChanged();
}

void MusicActivity::showBanner()
{
    setShowsBanner(true);
    // Replacing the timer cancels the earlier hide, so the banner stays up for the full time
    // after the latest change.
    m_bannerHide = m_clock.after(bannerDuration, [this] { setShowsBanner(false); });
}

void MusicActivity::setShowsBanner(bool shows)
{
    if (m_showsBanner == shows)
        return;
    m_showsBanner = shows;
    Q_EMIT showsBannerChanged();
}

void MusicActivity::setIsSwapping(bool swapping)
{
    if (m_isSwapping == swapping)
        return;
    m_isSwapping = swapping;
    Q_EMIT isSwappingChanged();
}

void MusicActivity::decodeLater(QByteArray bytes)
{
    ++m_coverRequest;
    // One decode at a time: covers that come meanwhile wait, each replacing the one before.
    if (m_decoding)
        m_coverWaiting = std::move(bytes);
    else
        startDecode(std::move(bytes), m_coverRequest);
}

void MusicActivity::startDecode(QByteArray bytes, quint64 request)
{
    m_decoding = true;
    const int edge = int(std::ceil(largestCover * (qGuiApp ? qGuiApp->devicePixelRatio() : 1.0)));
    // A cover a page chose can take long to decode however small it is drawn.
    QThreadPool::globalInstance()->start([bytes = std::move(bytes), edge, request, alive = std::weak_ptr(m_alive),
                                          self = this] {
        const Decoded cover = decodeCover(bytes, edge);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, self, request, cover] {
                if (alive.lock())
                    self->coverDecoded(request, cover.image, cover.tint);
            },
            Qt::QueuedConnection);
    });
}

void MusicActivity::coverDecoded(quint64 request, const QImage &image, const QColor &tint)
{
    m_decoding = false;
    if (m_coverWaiting) {
        QByteArray next = std::move(*m_coverWaiting);
        m_coverWaiting.reset();
        startDecode(std::move(next), m_coverRequest);
    }
    if (request == m_coverRequest) // else newer artwork came meanwhile
        setCover(image, tint);
}

void MusicActivity::setCover(const QImage &image, const QColor &tint)
{
    const bool artworkChanged = image != m_artwork;
    m_artwork = image;
    if (artworkChanged)
        Q_EMIT this->artworkChanged();
    if (tint != m_tint) {
        m_tint = tint;
        Q_EMIT tintChanged();
    }
}

QColor MusicActivity::tintColor(const QImage &image)
{
    if (image.isNull())
        return Qt::white;
    // Averaging a bounded thumbnail keeps a huge cover cheap; the smooth downscale already
    // averages, so the mean of the thumbnail is the image's mean.
    QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (pixels.width() > 64 || pixels.height() > 64)
        pixels = pixels.scaled(std::min(64, pixels.width()), std::min(64, pixels.height()),
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    double r = 0, g = 0, b = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            r += qRed(line[x]);
            g += qGreen(line[x]);
            b += qBlue(line[x]);
        }
    }
    const double count = double(pixels.width()) * pixels.height();
    // One pixel of 8-bit components, as a one-pixel bitmap would hold it.
    const auto byte = [count](double sum) { return double(qRound(sum / count)) / 255.0; };
    const QColor average = QColor::fromRgbF(float(byte(r)), float(byte(g)), float(byte(b)));
    float hue = 0, saturation = 0, value = 0;
    average.getHsvF(&hue, &saturation, &value);
    return QColor::fromHsvF(std::max(hue, 0.0f), saturation, std::max(value, 0.6f), 1.0f);
}

namespace WaveformHeights {

qint64 tick(const QDateTime &t, double step)
{
    static const qint64 referenceMs = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const double seconds = double(t.toMSecsSinceEpoch() - referenceMs) / 1000.0;
    return qint64(seconds / step); // truncates toward zero
}

int barHash(int bar, qint64 tick)
{
    const quint64 s = quint64(qint64(bar)) * 7919u + quint64(tick) * 31u;
    const quint64 m = s * 0x9E3779B97F4A7C15ull;
    return int((m ^ (m >> 29)) % 1000u);
}

double barHeight(int bar, qint64 tick, double height)
{
    return ((barHash(bar, tick) * 0.7) / 1000 + 0.3) * height;
}

} // namespace WaveformHeights

bool MusicFocusRule::shouldFocus(const std::optional<NowPlaying> &previous,
                                 const std::optional<NowPlaying> &value, const QDateTime &now)
{
    const bool starts = value && value->isPlaying;
    if (previous && previous->isPlaying) {
        if (!starts)
            m_stoppedAt = now;
        return false;
    }
    // From nothing or from a paused value.
    return starts && double(m_stoppedAt.msecsTo(now)) / 1000.0 > 5.0;
}

namespace {

QCoro::Task<> feedNowPlaying(AsyncStream<std::optional<NowPlaying>> stream,
                             QPointer<MusicActivity> activity, Clock *clock,
                             std::function<void()> focusMusic)
{
    MusicFocusRule rule;
    while (true) {
        auto value = co_await stream.next();
        if (!value || !activity)
            co_return;
        if (rule.shouldFocus(activity->nowPlaying(), *value, clock->now()) && focusMusic)
            focusMusic();
        activity->update(std::move(*value));
    }
}

QCoro::Task<> feedRoute(AsyncStream<AudioRoute> stream, QPointer<MusicActivity> activity)
{
    while (true) {
        auto route = co_await stream.next();
        if (!route || !activity)
            co_return;
        activity->updateRoute(*route);
    }
}

} // namespace

void watchNowPlaying(MediaService &service, MusicActivity &activity, Clock &clock,
                     std::function<void()> focusMusic)
{
    feedNowPlaying(service.nowPlaying(), QPointer<MusicActivity>(&activity), &clock,
                   std::move(focusMusic));
}

void watchAudioRoute(MediaService &service, MusicActivity &activity)
{
    feedRoute(service.route(), QPointer<MusicActivity>(&activity));
}
