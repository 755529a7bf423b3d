#include "MusicFeature/MusicViews.h"

#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"
#include "DesignSystem/ViewMotion.h"
#include "MusicFeature/MusicActivity.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {
constexpr qreal wingCover = 20;
constexpr qreal bannerCover = 28;
constexpr qreal bannerDrop = 5;
constexpr int bannerFontSize = 13;
constexpr qreal bannerPadding = 16;
constexpr qreal bannerGap = 6;

// The wings follow the banner with the alert motions: in as it comes, out as it goes.
const Motion &bannerMotion(bool shows)
{
    return shows ? NotchMotion::alertIn : NotchMotion::alertOut;
}
}

QString bannerText(const QString &title, const QString &artist)
{
    if (artist.isEmpty())
        return title;
    return title + QStringLiteral(" \u2022 ") + artist;
}

// Cover ------------------------------------------------------------------------------------

Cover::Cover(QImage image, qreal size, qreal radius, QWidget *parent)
    : QWidget(parent), m_image(std::move(image)), m_size(size), m_radius(radius)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(qCeil(size), qCeil(size));
}

void Cover::setImage(const QImage &image)
{
    if (image.cacheKey() == m_image.cacheKey())
        return;
    m_image = image;
    update();
}

void Cover::setGeometryOf(qreal size, qreal radius)
{
    m_size = size;
    m_radius = radius;
    setFixedSize(qCeil(size), qCeil(size));
    update();
}

QSize Cover::sizeHint() const
{
    return {qCeil(m_size), qCeil(m_size)};
}

void Cover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_size, m_size);
    QPainterPath clip;
    clip.addRoundedRect(box, m_radius, m_radius);
    painter.setClipPath(clip);
    if (!m_image.isNull()) {
        // Fill: scale until the shorter side fits, centre, cut the rest.
        const QSizeF filled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(), filled);
        target.moveCenter(box.center());
        painter.drawImage(target, m_image);
        return;
    }
    painter.fillRect(box, NotchColor::cardFill); // white at 8 %
    Symbols::paint(painter, box, QStringLiteral("music.note"), qRound(m_size * 0.55), NotchColor::secondary);
}

// Waveform ---------------------------------------------------------------------------------

namespace {
const QDateTime &referenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return reference;
}

double secondsBetween(const QDateTime &from, const QDateTime &to)
{
    return double(from.msecsTo(to)) / 1000.0;
}

// A wake this close before a moment it was meant for counts as that moment (timers round to
// whole milliseconds).
constexpr double wakeSlack = 0.002;
}

qint64 Waveform::currentTick(const QDateTime &now) const
{
    // A wake at a boundary may read a hair before it, in time or in the division.
    return WaveformHeights::tick(now.addMSecs(qint64(wakeSlack * 1000)), m_style.step);
}

Waveform::Waveform(Clock &clock, Style style, QColor color, QWidget *parent)
    : QWidget(parent), m_clock(clock), m_style(style), m_color(std::move(color))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(sizeHint());
    m_drawn = targets();
    m_glide = {m_drawn, m_drawn, m_clock.now()};
}

QSize Waveform::sizeHint() const
{
    const qreal width = m_style.bars > 0
                            ? m_style.bars * m_style.barWidth + (m_style.bars - 1) * m_style.spacing
                            : 0;
    return {qCeil(width), qCeil(m_style.height)};
}

void Waveform::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

std::vector<double> Waveform::targets() const
{
    std::vector<double> heights;
    for (int i = 0; i < m_style.bars; ++i)
        heights.push_back(m_playing ? WaveformHeights::barHeight(i, m_tick, m_style.height) : m_style.barWidth);
    return heights;
}

QList<qreal> Waveform::targetHeights() const
{
    const std::vector<double> heights = targets();
    return QList<qreal>(heights.begin(), heights.end());
}

QList<qreal> Waveform::barHeights() const
{
    return QList<qreal>(m_drawn.begin(), m_drawn.end());
}

bool Waveform::glides() const
{
    return ViewMotion::ticker(this) && !ViewMotion::reduceMotion(this);
}

std::vector<double> Waveform::heightsAt(const QDateTime &t) const
{
    if (!glides())
        return m_glide.to;
    const double eased = Motion::easeInOutAt(secondsBetween(m_glide.start, t) / m_style.step);
    std::vector<double> heights = m_glide.to;
    for (size_t i = 0; i < heights.size(); ++i)
        heights[i] = m_glide.from[i] + (m_glide.to[i] - m_glide.from[i]) * eased;
    return heights;
}

void Waveform::glideTo(std::vector<double> to, const QDateTime &start)
{
    // From wherever the bars stand on the way they were going.
    m_glide = {heightsAt(start), std::move(to), start};
}

void Waveform::draw(std::vector<double> heights)
{
    if (heights == m_drawn)
        return;
    m_drawn = std::move(heights);
    update();
}

void Waveform::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    const QDateTime now = m_clock.now();
    m_tick = currentTick(now);
    glideTo(targets(), now);
    draw(heightsAt(now));
    if (isVisible())
        scheduleWake(now);
}

void Waveform::wake()
{
    m_ticking = false;
    const QDateTime now = m_clock.now();
    if (m_playing) {
        const qint64 tick = currentTick(now);
        if (tick != m_tick) {
            m_tick = tick;
            // The glide starts at the boundary itself, so a late wake stays on the beat.
            glideTo(targets(), referenceDate().addMSecs(qRound64(double(tick) * m_style.step * 1000)));
        }
    }
    draw(heightsAt(now));
    scheduleWake(now);
}

void Waveform::scheduleWake(const QDateTime &now)
{
    m_ticking = false;
    m_next.cancel();
    std::optional<double> next; // seconds from now
    const auto consider = [&](double seconds) {
        if (seconds > wakeSlack && (!next || seconds < *next))
            next = seconds;
    };
    if (glides()) {
        // The middle and the end of a glide under way.
        const double into = secondsBetween(m_glide.start, now);
        consider(m_style.step / 2 - into);
        consider(m_style.step - into);
    }
    if (m_playing) {
        // The next step boundary (counted from 2001-01-01, so all waveforms step together).
        const double seconds = secondsBetween(referenceDate(), now);
        consider((double(currentTick(now)) + 1) * m_style.step - seconds);
    }
    if (!next)
        return;
    m_ticking = true;
    m_next = m_clock.after(*next, [this] { wake(); });
}

void Waveform::showEvent(QShowEvent *)
{
    // Shown again: the bars stand where the time says at once.
    const QDateTime now = m_clock.now();
    m_tick = currentTick(now);
    m_glide = {targets(), targets(), now};
    draw(targets());
    scheduleWake(now);
}

void Waveform::hideEvent(QHideEvent *)
{
    m_ticking = false;
    m_next.cancel();
}

void Waveform::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    qreal x = (width() - sizeHint().width()) / 2.0;
    for (qreal h : m_drawn) {
        const QRectF bar(x, (height() - h) / 2.0, m_style.barWidth, h);
        painter.drawRoundedRect(bar, m_style.barWidth / 2, m_style.barWidth / 2);
        x += m_style.barWidth + m_style.spacing;
    }
}

// Wings ------------------------------------------------------------------------------------

MusicWingLeading::MusicWingLeading(MusicActivity &activity, QWidget *parent)
    : QWidget(parent), m_activity(&activity),
      m_cover(new Cover(activity.artwork(), wingCover, wingCover * 0.25, this)),
      m_look(new ViewAnimator(this, {activity.showsBanner() ? bannerCover : wingCover,
                                     activity.showsBanner() ? bannerDrop : 0}))
{
    connect(&activity, &MusicActivity::artworkChanged, this, &MusicWingLeading::refresh);
    connect(&activity, &MusicActivity::showsBannerChanged, this, &MusicWingLeading::refresh);
    connect(m_look, &ViewAnimator::valueChanged, this, &MusicWingLeading::place);
    refresh();
}

void MusicWingLeading::refresh()
{
    if (!m_activity)
        return;
    m_cover->setImage(m_activity->artwork());
    const bool shows = m_activity->showsBanner();
    m_look->animateTo({shows ? bannerCover : wingCover, shows ? bannerDrop : 0}, bannerMotion(shows), ReducedMotion::skip);
    place();
}

void MusicWingLeading::place()
{
    const qreal size = m_look->value(0);
    m_cover->setGeometryOf(size, size * 0.25);
    m_cover->move(qRound((width() - size) / 2), qRound((height() - size) / 2 + m_look->value(1)));
}

void MusicWingLeading::resizeEvent(QResizeEvent *)
{
    place();
}

MusicWingTrailing::MusicWingTrailing(MusicActivity &activity, Clock &clock, QWidget *parent)
    : QWidget(parent), m_activity(&activity), m_waveform(new Waveform(clock, {}, activity.tint(), this)),
      m_drop(new ViewAnimator(this, {activity.showsBanner() ? bannerDrop : 0}))
{
    connect(&activity, &MusicActivity::tintChanged, this, &MusicWingTrailing::refresh);
    connect(&activity, &MusicActivity::nowPlayingChanged, this, &MusicWingTrailing::refresh);
    connect(&activity, &MusicActivity::showsBannerChanged, this, &MusicWingTrailing::refresh);
    connect(m_drop, &ViewAnimator::valueChanged, this, &MusicWingTrailing::place);
    refresh();
}

void MusicWingTrailing::refresh()
{
    if (!m_activity)
        return;
    m_waveform->setColor(m_activity->tint());
    m_waveform->setPlaying(m_activity->nowPlaying() && m_activity->nowPlaying()->isPlaying);
    const bool shows = m_activity->showsBanner();
    m_drop->animateTo({shows ? bannerDrop : 0}, bannerMotion(shows), ReducedMotion::skip);
    place();
}

void MusicWingTrailing::place()
{
    const QSize s = m_waveform->size();
    m_waveform->move(qRound((width() - s.width()) / 2.0), qRound((height() - s.height()) / 2.0 + m_drop->value(0)));
}

void MusicWingTrailing::resizeEvent(QResizeEvent *)
{
    place();
}

// Banner -----------------------------------------------------------------------------------

MusicBanner::MusicBanner(MusicActivity &activity, QWidget *parent) : QWidget(parent), m_activity(&activity)
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&activity, &MusicActivity::nowPlayingChanged, this, &MusicBanner::refresh);
    connect(&activity, &MusicActivity::showsBannerChanged, this, &MusicBanner::refresh);
    refresh();
}

void MusicBanner::refresh()
{
    if (!m_activity)
        return;
    const auto &track = m_activity->nowPlaying();
    m_text = track ? bannerText(track->title, track->artist) : QString();
    m_opacity = m_activity->showsBanner() ? 1 : 0;
    update();
}

QSize MusicBanner::sizeHint() const
{
    const QFontMetricsF metrics(NotchFont::system(bannerFontSize, QFont::Medium));
    return {qCeil(2 * bannerPadding + bannerFontSize + bannerGap + metrics.horizontalAdvance(m_text)),
            qCeil(metrics.height())};
}

void MusicBanner::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty() || m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    QColor color = Qt::white;
    color.setAlphaF(0.66f);
    const QFont font = NotchFont::system(bannerFontSize, QFont::Medium);
    const QFontMetricsF metrics(font);
    const qreal noteWidth = bannerFontSize;
    const qreal available = width() - 2 * bannerPadding - noteWidth - bannerGap;
    const QString line = metrics.elidedText(m_text, Qt::ElideRight, std::max<qreal>(available, 0));
    const qreal rowWidth = noteWidth + bannerGap + metrics.horizontalAdvance(line);
    qreal x = std::max<qreal>(bannerPadding, (width() - rowWidth) / 2);
    Symbols::paint(painter, QRectF(x, 0, noteWidth, height()), QStringLiteral("music.note"), bannerFontSize, color);
    x += noteWidth + bannerGap;
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(x, 0, width() - x - bannerPadding, height()), Qt::AlignVCenter | Qt::AlignLeft, line);
}
