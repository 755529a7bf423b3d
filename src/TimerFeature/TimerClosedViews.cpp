#include "TimerFeature/TimerClosedViews.h"

#include "DesignSystem/ClockText.h"
#include "DesignSystem/ProgressRing.h"
#include "DesignSystem/Tokens.h"
#include "TimerFeature/SessionTimeline.h"
#include "DesignSystem/TabularText.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr int ringSide = 16;
constexpr qreal ringLine = 2.5;
constexpr qreal smallestScale = 0.7;

bool sessionRuns(const SessionTimeline &timeline)
{
    return runningRecord(timeline.sessions().state()) != nullptr;
}

// Shows or hides a wing view. A view not yet placed in its wing is only ever hidden: showing a
// widget without a parent would open it as a window of its own.
void showIn(QWidget *view, bool shown)
{
    if (!shown)
        view->hide();
    else if (view->parentWidget())
        view->show();
}
}

// ---- TimerClosedRing ----

TimerClosedRing::TimerClosedRing(SessionTimeline &timeline, QWidget *parent)
    : QWidget(parent)
    , m_timeline(timeline)
    , m_ring(new ProgressRing(1, ringLine, NotchColor::accent, this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_ring->setFixedSize(ringSide, ringSide);
    connect(&m_timeline.sessions(), &SessionService::stateChanged, this, &TimerClosedRing::followState);
    connect(&m_timeline, &SessionTimeline::tick, this, &TimerClosedRing::refresh);
    followState();
}

TimerClosedRing::~TimerClosedRing()
{
    m_timeline.setWatching(this, false);
}

double TimerClosedRing::fraction(const SessionRecord &record, const QDateTime &now)
{
    if (record.plannedDuration) {
        const auto progress = record.progress(now);
        return progress ? 1.0 - *progress : 1.0;
    }
    return std::fmod(record.elapsed(now), 3600.0) / 3600.0;
}

QSize TimerClosedRing::sizeHint() const
{
    return {ringSide, ringSide};
}

void TimerClosedRing::followState()
{
    showIn(this, sessionRuns(m_timeline));
    refresh();
}

void TimerClosedRing::refresh()
{
    const SessionState state = m_timeline.sessions().state();
    if (const SessionRecord *record = runningRecord(state))
        m_ring->setProgress(fraction(*record, m_timeline.clock().now()));
}

void TimerClosedRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    m_timeline.setWatching(this, true);
}

void TimerClosedRing::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timeline.setWatching(this, false);
}

void TimerClosedRing::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_ring->move((width() - ringSide) / 2, (height() - ringSide) / 2);
}

// ---- TimerClosedTime ----

TimerClosedTime::TimerClosedTime(SessionTimeline &timeline, QWidget *parent)
    : QWidget(parent)
    , m_timeline(timeline)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(NotchFont::system(13, QFont::DemiBold));
    connect(&m_timeline.sessions(), &SessionService::stateChanged, this, &TimerClosedTime::followState);
    connect(&m_timeline, &SessionTimeline::tick, this, qOverload<>(&QWidget::update));
    followState();
}

TimerClosedTime::~TimerClosedTime()
{
    m_timeline.setWatching(this, false);
}

double TimerClosedTime::value(const SessionRecord &record, const QDateTime &now)
{
    if (const auto remaining = record.remaining(now))
        return *remaining;
    return record.elapsed(now);
}

QString TimerClosedTime::text() const
{
    const SessionState state = m_timeline.sessions().state();
    const SessionRecord *record = runningRecord(state);
    // Read at paint time, so a picture of the view taken at any moment is current.
    return record ? clockText(value(*record, m_timeline.clock().now())) : QString();
}

QFont TimerClosedTime::fittedFont() const
{
    QFont f = font();
    const qreal natural = TabularText::width(f, text());
    if (natural > width() && natural > 0) {
        const qreal scale = std::max(smallestScale, width() / natural);
        f.setPixelSize(std::max(1, int(std::floor(f.pixelSize() * scale))));
    }
    return f;
}

QSize TimerClosedTime::sizeHint() const
{
    const QFontMetricsF fm(font());
    return {int(std::ceil(TabularText::width(font(), QStringLiteral("00:00")))), int(std::ceil(fm.height()))};
}

void TimerClosedTime::followState()
{
    showIn(this, sessionRuns(m_timeline));
    update();
}

void TimerClosedTime::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timeline.setWatching(this, true);
}

void TimerClosedTime::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timeline.setWatching(this, false);
}

void TimerClosedTime::paintEvent(QPaintEvent *)
{
    const QString shown = text();
    if (shown.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(NotchColor::accent);
    const QFont f = fittedFont();
    const QFontMetricsF fm(f);
    const qreal w = TabularText::width(f, shown);
    const qreal x = (width() - w) / 2;
    const qreal baseline = (height() - fm.height()) / 2 + fm.ascent();
    p.setClipRect(rect());
    TabularText::draw(p, f, QPointF(x, baseline), shown);
}
