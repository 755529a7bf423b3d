#include "CalendarFeature/DayTimeline.h"

#include "CalendarFeature/TimelineCanvas.h"

#include <QEasingCurve>
#include <QEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>

namespace {

// The fade at the top of the scrolled grid, shown once the grid is scrolled down.
class TopFade final : public QWidget
{
public:
    explicit TopFade(QWidget *parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Black fading to 0.55 at 0.45 and clear at 1, masked by a ramp from opaque at 0.3 to
        // clear at 1: the product at a few stops.
        const auto base = [](double f) { return f <= 0.45 ? 1 - f / 0.45 * 0.45 : 0.55 * (1 - (f - 0.45) / 0.55); };
        const auto mask = [](double f) { return f <= 0.3 ? 1.0 : 1 - (f - 0.3) / 0.7; };
        QLinearGradient g(0, 0, 0, height());
        for (double f : {0.0, 0.15, 0.3, 0.45, 0.6, 0.8, 1.0})
            g.setColorAt(f, QColor::fromRgbF(0, 0, 0, float(base(f) * mask(f))));
        QPainter p(this);
        p.fillRect(rect(), g);
    }
};

} // namespace

DayTimeline::DayTimeline(CalendarSystem cal, UrlOpener opener, bool reduceMotion, QWidget *parent)
    : QScrollArea(parent)
    , m_cal(std::move(cal))
    , m_opener(std::move(opener))
    , m_reduceMotion(reduceMotion)
    , m_canvas(new TimelineCanvas(*this, m_opener))
    , m_fade(new TopFade(this))
    , m_scroll(new QVariantAnimation(this))
{
    setFrameShape(QFrame::NoFrame);
    // The card keeps the keyboard: arrows step months there, not scroll here.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setWidget(m_canvas);
    m_canvas->setAutoFillBackground(false);
    m_fade->hide();
    m_scroll->setDuration(450);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.8), QPointF(0.2, 1.0), QPointF(1, 1));
    m_scroll->setEasingCurve(curve);
    connect(m_scroll, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { verticalScrollBar()->setValue(qRound(v.toDouble())); });
    relayout();
}

DayTimeline::~DayTimeline() = default;

void DayTimeline::setDay(const QDateTime &day, const QDateTime &now, QList<CalendarEvent> events)
{
    const bool newDay = day != m_day;
    m_day = day;
    m_dayEnd = m_cal.addDays(day, 1);
    m_now = now;
    m_events = std::move(events);
    if (newDay && m_previewOpen) {
        m_previewOpen = false;
        Q_EMIT previewOpenChanged(false);
    }
    relayout();
    if (newDay)
        scrollToStart();
}

void DayTimeline::setExpanded(bool expanded)
{
    closePreview();
    if (expanded)
        scrollToStart();
}

void DayTimeline::openPreview(const CalendarEvent &event)
{
    m_openHeight = 0;
    m_preview = event;
    setPreviewOpen(true);
    relayout();
    // Bring the event's start two hours below the top of the visible area where possible.
    const QDateTime t = std::max(m_day, event.start);
    scrollTo((double(m_day.msecsTo(t)) / 3600000.0 - 2) * hour, !m_reduceMotion);
}

void DayTimeline::closePreview()
{
    if (!m_previewOpen)
        return;
    setPreviewOpen(false);
    relayout();
}

void DayTimeline::togglePreview(const CalendarEvent &event)
{
    if (m_previewOpen && m_preview && m_preview->id == event.id)
        closePreview();
    else
        openPreview(event);
}

void DayTimeline::setPreviewOpen(bool open)
{
    if (open == m_previewOpen)
        return;
    m_previewOpen = open;
    Q_EMIT previewOpenChanged(open);
}

QList<TimelineItem> DayTimeline::layout() const
{
    if (!m_day.isValid())
        return {};
    return DayLayout::layoutColumns(m_events, m_day, m_dayEnd, hour);
}

double DayTimeline::yPosition(const QDateTime &t) const
{
    double y = double(m_day.msecsTo(t)) / 3600000.0 * hour + 8;
    if (m_previewShift > 0 && t >= m_previewShiftStart)
        y += m_previewShift;
    return y;
}

void DayTimeline::relayout()
{
    m_previewShift = 0;
    m_previewShiftStart = QDateTime();
    if (m_previewOpen && m_preview && m_day.isValid()) {
        const QList<TimelineItem> items = layout();
        for (const TimelineItem &item : items) {
            if (item.event.id != m_preview->id)
                continue;
            const double blockHeight = std::max(double(item.start.msecsTo(item.end)) / 3600000.0 * hour - 2, 24.0);
            PreviewContent *content = m_canvas->preview();
            content->setEvent(item.event, m_now,
                              m_cal.timeText(item.event.start) + QStringLiteral(" – ") + m_cal.timeText(item.event.end));
            const int width = std::max(0, viewport()->width() - 50);
            m_openHeight = std::max(blockHeight, double(content->heightForWidth(width)));
            m_previewShift = std::max(0.0, m_openHeight - blockHeight);
            m_previewShiftStart = std::max(item.end, item.start.addSecs(2160));
            break;
        }
    }
    m_canvas->setFixedHeight(int(std::ceil(24 * hour + 16 + m_previewShift)));
    m_canvas->rebuild();
}

QRectF DayTimeline::blockRect(const QString &eventID) const
{
    for (const TimelineItem &item : m_canvas->items())
        if (item.event.id == eventID)
            return m_canvas->blockRect(item);
    return {};
}

QAbstractButton *DayTimeline::joinButton(const QString &eventID) const
{
    return m_canvas->joinButton(eventID);
}

QAbstractButton *DayTimeline::previewJoinButton() const
{
    PreviewContent *content = m_canvas->preview();
    return content->isVisibleTo(m_canvas) && content->joinButton()->isVisibleTo(content) ? content->joinButton()
                                                                                        : nullptr;
}

QWidget *DayTimeline::previewWidget() const
{
    return m_canvas->preview()->isVisibleTo(m_canvas) ? m_canvas->preview() : nullptr;
}

bool DayTimeline::topFadeShown() const
{
    return m_fade->isVisibleTo(this);
}

void DayTimeline::scrollToStart()
{
    std::optional<QDateTime> target;
    if (m_cal.sameDay(m_now, m_day))
        target = m_now;
    else if (!m_events.isEmpty()) {
        QDateTime earliest = m_events.first().start;
        for (const CalendarEvent &e : std::as_const(m_events))
            earliest = std::min(earliest, e.start);
        target = std::max(m_day, earliest);
    }
    const int hours = target ? std::max(0, m_cal.local(*target).time().hour() - 1) : 8;
    scrollTo(hours * hour, false);
}

void DayTimeline::scrollTo(double y, bool animated)
{
    m_scroll->stop();
    // The range is only right once the canvas has its height; a scroll asked for before that is
    // applied again on the next turn of the event loop.
    const auto apply = [this, y, animated] {
        QScrollBar *bar = verticalScrollBar();
        const int target = std::clamp(qRound(y), 0, std::max(0, m_canvas->height() - viewport()->height()));
        if (animated && isVisible()) {
            m_scroll->setStartValue(double(bar->value()));
            m_scroll->setEndValue(double(target));
            m_scroll->start();
        } else {
            bar->setValue(target);
        }
    };
    apply();
    if (verticalScrollBar()->maximum() < std::min<double>(y, m_canvas->height() - viewport()->height()))
        QMetaObject::invokeMethod(this, apply, Qt::QueuedConnection);
}

void DayTimeline::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    m_fade->setGeometry(viewport()->geometry().x(), viewport()->geometry().y(), viewport()->width(), 44);
    if (m_previewOpen)
        relayout();
}

void DayTimeline::showEvent(QShowEvent *event)
{
    QScrollArea::showEvent(event);
    scrollToStart();
}

void DayTimeline::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    const bool scrolled = verticalScrollBar()->value() > 2;
    if (scrolled != m_fade->isVisible()) {
        m_fade->setVisible(scrolled);
        m_fade->raise();
    }
}

bool DayTimeline::viewportEvent(QEvent *event)
{
    // The user's own scrolling ends a running scroll animation where it stands.
    if (event->type() == QEvent::Wheel)
        m_scroll->stop();
    return QScrollArea::viewportEvent(event);
}
