#include "MusicFeature/MusicSection.h"

#include "DesignSystem/Symbols.h"
#include "DesignSystem/TabularText.h"
#include "DesignSystem/Tokens.h"
#include "DesignSystem/ViewMotion.h"
#include "Domain/MediaService.h"
#include "MusicFeature/CallActivity.h"
#include "MusicFeature/CallViews.h"
#include "MusicFeature/DeviceMenu.h"
#include "MusicFeature/MusicActivity.h"
#include "MusicFeature/MusicViews.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {
QColor whiteAt(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}
constexpr int blankHeight = 60;
constexpr qreal barHeight = 6;
constexpr qreal progressGap = 10;
}

double MusicProgress::shownPosition(const NowPlaying &track, const QDateTime &now)
{
    double position = track.elapsed;
    if (track.isPlaying && track.timestamp.isValid())
        position += double(track.timestamp.msecsTo(now)) / 1000.0;
    position = std::max(position, 0.0);
    if (track.duration)
        position = std::min(position, *track.duration);
    return position;
}

std::optional<double> MusicProgress::seekTarget(double x, double width, const std::optional<double> &duration)
{
    if (!duration || *duration <= 0 || width <= 0)
        return std::nullopt;
    return *duration * std::clamp(x / width, 0.0, 1.0);
}

QString outputSymbol(const std::optional<AudioRoute> &route)
{
    if (route && route->output)
        for (const AudioDevice &device : route->outputs)
            if (device.id == *route->output)
                return device.systemImage;
    return QStringLiteral("speaker.wave.2.fill");
}

// Control ----------------------------------------------------------------------------------

Control::Control(QString symbol, int size, QColor color, bool dot, QWidget *parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_size(size), m_color(std::move(color)), m_dot(dot)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void Control::setLook(const QString &symbol, int size, const QColor &color, bool dot)
{
    m_symbol = symbol;
    m_size = size;
    m_color = color;
    m_dot = dot;
    update();
}

QSize Control::sizeHint() const
{
    return {m_size + 8, 30};
}

void Control::paintEvent(QPaintEvent *)
{
    if (m_symbol.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Symbols::paint(painter, QRectF(rect()), m_symbol, m_size, m_color);
    if (m_dot) {
        const QPointF bottomCentre(width() / 2.0, height() / 2.0 + m_size / 2.0 + 7);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(bottomCentre.x() - 1.75, bottomCentre.y() - 3.5, 3.5, 3.5));
    }
}

// Progress ---------------------------------------------------------------------------------

Progress::Progress(MusicActivity &activity, Clock &clock, QWidget *parent)
    : QWidget(parent), m_activity(&activity), m_clock(clock)
{
    setFixedHeight(sizeHint().height());
    connect(&activity, &MusicActivity::nowPlayingChanged, this, [this] {
        if (isVisible())
            schedule();
        update();
    });
}

QSize Progress::sizeHint() const
{
    return {300, 14};
}

double Progress::textWidth() const
{
    // Room for "-00:00" (or "-0:00:00") with digits in cells of equal width, so the bar does
    // not move as the time runs.
    const bool long_ = m_activity && m_activity->nowPlaying() && m_activity->nowPlaying()->duration
                       && *m_activity->nowPlaying()->duration >= 3600;
    return TabularText::width(NotchFont::system(10, QFont::Medium),
                              long_ ? QStringLiteral("-0:00:00") : QStringLiteral("-00:00"));
}

QRectF Progress::barRect() const
{
    const double text = textWidth();
    return {text + progressGap, (height() - barHeight) / 2, std::max(0.0, width() - 2 * (text + progressGap)), barHeight};
}

QString Progress::elapsedText() const
{
    if (!m_activity || !m_activity->nowPlaying())
        return {};
    return timeText(qint64(MusicProgress::shownPosition(*m_activity->nowPlaying(), m_clock.now())));
}

QString Progress::remainingText() const
{
    if (!m_activity || !m_activity->nowPlaying())
        return {};
    const NowPlaying &track = *m_activity->nowPlaying();
    const double duration = track.duration.value_or(0);
    return QStringLiteral("-") + timeText(qint64(std::max(duration - MusicProgress::shownPosition(track, m_clock.now()), 0.0)));
}

void Progress::schedule()
{
    const bool playing = m_activity && m_activity->nowPlaying() && m_activity->nowPlaying()->isPlaying;
    if (!playing) {
        m_next.cancel(); // a paused position does not move
        return;
    }
    m_next = m_clock.after(1.0, [this] {
        schedule();
        update();
    });
}

void Progress::showEvent(QShowEvent *)
{
    schedule();
}

void Progress::hideEvent(QHideEvent *)
{
    m_next.cancel();
}

void Progress::mousePressEvent(QMouseEvent *event)
{
    m_pressedOnBar = barRect().contains(event->position());
}

void Progress::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressedOnBar || !m_activity || !m_activity->nowPlaying())
        return;
    m_pressedOnBar = false;
    const QRectF bar = barRect();
    if (auto target = MusicProgress::seekTarget(event->position().x() - bar.x(), bar.width(),
                                                m_activity->nowPlaying()->duration))
        m_activity->service().seek(*target);
}

void Progress::paintEvent(QPaintEvent *)
{
    if (!m_activity || !m_activity->nowPlaying())
        return;
    const NowPlaying &track = *m_activity->nowPlaying();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = NotchFont::system(10, QFont::Medium);
    painter.setPen(whiteAt(0.48));
    const double text = textWidth();
    TabularText::draw(painter, font, QRectF(0, 0, text, height()), Qt::AlignLeft, elapsedText());
    TabularText::draw(painter, font, QRectF(width() - text, 0, text, height()), Qt::AlignRight, remainingText());
    const QRectF bar = barRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(whiteAt(0.17));
    painter.drawRoundedRect(bar, barHeight / 2, barHeight / 2);
    const double duration = track.duration.value_or(0);
    if (duration > 0) {
        const double fraction = MusicProgress::shownPosition(track, m_clock.now()) / duration;
        painter.setBrush(whiteAt(0.5));
        painter.drawRoundedRect(QRectF(bar.x(), bar.y(), bar.width() * fraction, barHeight), barHeight / 2, barHeight / 2);
    }
}

// MusicSection -----------------------------------------------------------------------------

MusicSection::MusicSection(MusicActivity &activity, Clock &clock, QWidget *parent)
    : QWidget(parent), m_activity(&activity), m_menu(new DeviceMenu(this)),
      m_swap(new ViewAnimator(this, {activity.isSwapping() ? 0.0 : 1.0}))
{
    setMinimumHeight(blankHeight);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    m_track = new QWidget;
    page->addWidget(m_track);
    auto *column = new QVBoxLayout(m_track);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setSpacing(0);
    m_cover = new Cover(activity.artwork(), MusicActivity::largestCover, 12);
    top->addWidget(m_cover);
    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(17, 0, 0, 0);
    titles->setSpacing(0);
    m_title = new QLabel;
    m_title->setFont(NotchFont::system(14, QFont::DemiBold));
    m_title->setStyleSheet(QStringLiteral("color: white"));
    m_artist = new QLabel;
    m_artist->setFont(NotchFont::system(14));
    m_artist->setStyleSheet(QStringLiteral("color: rgba(255,255,255,115)"));
    titles->addStretch(1);
    titles->addWidget(m_title);
    titles->addWidget(m_artist);
    titles->addSpacing(2);
    top->addLayout(titles, 1);
    top->addSpacing(12);
    m_waveform = new Waveform(clock, {6, 2, 11, 2, 0.18}, whiteAt(0.42));
    top->addWidget(m_waveform);
    column->addLayout(top);

    column->addSpacing(13);
    m_progress = new Progress(activity, clock);
    column->addWidget(m_progress);

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(5, 19, 5, 10);
    controls->setSpacing(0);
    m_first = new Control(QString(), 19, whiteAt(0.48), false);
    m_previous = new Control(QStringLiteral("backward.fill"), 19, NotchColor::primary, false);
    m_play = new Control(QStringLiteral("play.fill"), 26, NotchColor::primary, false);
    m_next = new Control(QStringLiteral("forward.fill"), 19, NotchColor::primary, false);
    m_output = new Control(QStringLiteral("speaker.wave.2.fill"), 19, whiteAt(0.48), false);
    for (Control *control : {m_first, m_previous, m_play, m_next, m_output}) {
        control->setFixedHeight(30);
        controls->addWidget(control, 1);
    }
    column->addLayout(controls);
    m_list = new DeviceList(*m_menu, activity, m_track);
    column->addWidget(m_list);

    const auto send = [this](MediaCommand command) {
        if (m_activity)
            m_activity->service().send(command);
    };
    connect(m_previous, &QAbstractButton::clicked, this, [send] { send(MediaCommand::previous); });
    connect(m_play, &QAbstractButton::clicked, this, [send] { send(MediaCommand::togglePlayPause); });
    connect(m_next, &QAbstractButton::clicked, this, [send] { send(MediaCommand::next); });
    connect(m_first, &QAbstractButton::clicked, this, [this, send] {
        if (!m_activity)
            return;
        if (m_activity->route() && m_activity->route()->isMicInUse)
            m_menu->toggle(true);
        else if (m_activity->nowPlaying() && m_activity->nowPlaying()->canShuffle)
            send(MediaCommand::toggleShuffle);
    });
    connect(m_output, &QAbstractButton::clicked, this, [this] { m_menu->toggle(false); });

    for (auto signal : {&MusicActivity::nowPlayingChanged, &MusicActivity::routeChanged,
                        &MusicActivity::artworkChanged, &MusicActivity::isSwappingChanged})
        connect(&activity, signal, this, &MusicSection::refresh);
    connect(m_menu, &DeviceMenu::showsChanged, this, &MusicSection::refresh);
    connect(m_menu, &DeviceMenu::inputsChanged, this, &MusicSection::refresh);
    connect(m_swap, &ViewAnimator::valueChanged, this, &MusicSection::applySwap);
    refresh();
    applySwap();
}

QString MusicSection::titleText() const
{
    return m_title->text();
}

QString MusicSection::artistText() const
{
    return m_artist->text();
}

bool MusicSection::showsTrack() const
{
    return !m_track->isHidden();
}

qreal MusicSection::trackOpacity() const
{
    return FadeEffect::lookOf(m_track).opacity;
}

void MusicSection::applySwap()
{
    const double shown = std::clamp(m_swap->value(0), 0.0, 1.0);
    const bool reduce = ViewMotion::reduceMotion(this);
    FadeEffect::apply(m_track, {shown, reduce ? 0.0 : 6 * (1 - shown), reduce ? 1.0 : 0.97 + 0.03 * shown});
}

void MusicSection::refresh()
{
    if (!m_activity)
        return;
    const auto &now = m_activity->nowPlaying();
    m_track->setHidden(!now);
    if (!now)
        return;
    m_cover->setImage(m_activity->artwork());
    m_title->setText(now->title);
    m_artist->setText(now->artist);
    m_waveform->setPlaying(now->isPlaying);
    m_play->setLook(now->isPlaying ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"), 26,
                    NotchColor::primary, false);

    const auto &route = m_activity->route();
    if (route && route->isMicInUse) {
        const bool open = m_menu->shows() && m_menu->inputs();
        m_first->setLook(QStringLiteral("mic.fill"), 19, whiteAt(open ? 0.9 : 0.48), false);
    } else if (now->canShuffle) {
        m_first->setLook(QStringLiteral("shuffle"), 17, whiteAt(0.24), true);
    } else {
        m_first->setLook(QString(), 19, whiteAt(0.48), false); // keeps its column
    }
    m_first->setEnabled(!m_first->symbol().isEmpty());
    const bool outputsOpen = m_menu->shows() && !m_menu->inputs();
    m_output->setLook(outputSymbol(route), 19, whiteAt(outputsOpen ? 0.9 : 0.48), false);

    // The old track goes out while a change of track swaps in, and the new one comes back.
    m_swap->animateTo({m_activity->isSwapping() ? 0.0 : 1.0}, NotchMotion::fade, ReducedMotion::keep);
}

// CallSection ------------------------------------------------------------------------------

CallSection::CallSection(CallActivity &activity, MusicActivity &music, Clock &clock, std::function<void()> setup,
                         QWidget *parent)
    : QWidget(parent), m_activity(&activity), m_layout(new CallLayout(activity, music, clock, std::move(setup)))
{
    setMinimumHeight(blankHeight);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(m_layout);
    const auto refresh = [this] {
        if (m_activity)
            m_layout->setHidden(!m_activity->call());
    };
    connect(&activity, &CallActivity::callChanged, this, refresh);
    refresh();
}
