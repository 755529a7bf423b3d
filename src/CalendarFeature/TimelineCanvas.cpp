#include "CalendarFeature/TimelineCanvas.h"

#include "CalendarFeature/CalendarPalette.h"
#include "CalendarFeature/DayTimeline.h"
#include "CalendarFeature/LinkText.h"
#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"
#include "Domain/LinkRules.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

// The fonts of the timeline, made once per paint rather than once per block.
struct TimelineFonts
{
    QFont title = NotchFont::system(14, QFont::DemiBold);
    QFont f12 = NotchFont::system(12);
    QFont f13 = NotchFont::system(13);
    QFont f14 = NotchFont::system(14);
    QFontMetricsF titleMetrics{title};
    QFontMetricsF f14Metrics{f14};
};

namespace {

constexpr double gridX = 50;   // blocks and hour lines start here
constexpr double columnGap = 4;
constexpr double tallHeight = 44; // blocks this high show the title row over the time range

QColor brighter(const QColor &c, double amount)
{
    return QColor::fromRgbF(float(std::min(1.0, c.redF() + amount)), float(std::min(1.0, c.greenF() + amount)),
                            float(std::min(1.0, c.blueF() + amount)), c.alphaF());
}

// The block's fill for its state.
QColor blockFill(const CalendarEvent &e, bool dimmed, bool ended, bool previewed)
{
    const bool hasLink = DayLayout::hasJoinLink(e);
    if (e.color) {
        const QColor c = eventColor(*e.color);
        if (dimmed)
            return mixWithBlack(c, 0.82);
        if (ended && !previewed)
            return mixWithBlack(c, 0.6);
        return c;
    }
    const CalendarPalette::Fill &fill = dimmed ? CalendarPalette::inkFill
        : (ended && !previewed)                 ? CalendarPalette::navyFill
                                                : CalendarPalette::blueFill;
    return fill[hasLink ? 0 : 1];
}

// Title row: the video symbol for meetings, then the title on one line, cut at the tail.
void paintTitleRow(QPainter &p, const TimelineFonts &fonts, const CalendarEvent &e, const QRectF &row, const QColor &color)
{
    qreal x = row.left();
    if (DayLayout::hasJoinLink(e)) {
        Symbols::paint(p, QRectF(x, row.top(), 14, row.height()), QStringLiteral("video"), 11, color);
        x += 14 + 6;
    }
    p.setFont(fonts.title);
    p.setPen(color);
    const QFontMetricsF &fm = fonts.titleMetrics;
    const qreal width = std::max<qreal>(0, row.right() - x);
    p.drawText(QRectF(x, row.top(), width, row.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               fm.elidedText(e.title, Qt::ElideRight, width));
}

} // namespace

// ---- JoinButton ----

JoinButton::JoinButton(const CalendarEvent &event, UrlOpener opener, QWidget *parent)
    : QAbstractButton(parent)
    , m_event(event)
    , m_opener(std::move(opener))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Join ") + m_event.title);
    connect(this, &QAbstractButton::clicked, this, &JoinButton::open);
}

void JoinButton::setEvent(const CalendarEvent &event)
{
    m_event = event;
    setAccessibleName(QStringLiteral("Join ") + m_event.title);
}

QSize JoinButton::sizeHint() const
{
    const QFontMetrics fm(NotchFont::system(13, QFont::DemiBold));
    return {fm.horizontalAdvance(QStringLiteral("Join")) + 24, 24};
}

void JoinButton::open()
{
    // The link comes from an invitation: only a web link goes to the desktop.
    if (m_event.joinURL && LinkRules::isJoinLink(*m_event.joinURL) && m_opener)
        m_opener(*m_event.joinURL);
}

void JoinButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_fade);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.fillPath(capsule, Qt::white);
    p.setFont(NotchFont::system(13, QFont::DemiBold));
    p.setPen(CalendarPalette::blue);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("Join"));
}

// ---- PreviewContent ----

PreviewContent::PreviewContent(UrlOpener opener, QWidget *parent)
    : QWidget(parent)
    , m_join(new JoinButton(CalendarEvent{}, opener, this))
    , m_location(new LinkText(opener, this))
    , m_notes(new LinkText(opener, this))
{
    setCursor(Qt::ArrowCursor);
}

void PreviewContent::setEvent(const CalendarEvent &event, const QDateTime &now, const QString &timeRange)
{
    m_event = event;
    m_timeRange = timeRange;
    m_canJoin = DayLayout::hasJoinLink(event) && event.end > now;
    m_join->setEvent(event);
    m_join->setVisible(m_canJoin);
    m_location->setText(event.location, 0.8);
    m_location->setVisible(!event.location.isEmpty());
    m_notes->setText(event.notes, 0.72);
    m_notes->setVisible(!event.notes.isEmpty());
    place();
    update();
}

int PreviewContent::heightForWidth(int width) const
{
    const int inset = DayLayout::hasJoinLink(m_event) ? 20 : 0;
    const int textWidth = std::max(0, width - 20 - inset);
    int h = 6 + 20 + 17;
    const bool hasLocation = !m_event.location.isEmpty();
    const bool hasNotes = !m_event.notes.isEmpty();
    if (hasLocation || hasNotes)
        h += 8;
    if (hasLocation)
        h += m_location->heightForWidth(textWidth);
    if (hasLocation && hasNotes)
        h += 5;
    if (hasNotes)
        h += m_notes->heightForWidth(textWidth);
    return h + 10;
}

void PreviewContent::place()
{
    const int inset = DayLayout::hasJoinLink(m_event) ? 20 : 0;
    const int textWidth = std::max(0, width() - 20 - inset);
    int y = 6 + 20 + 17 + 8;
    if (!m_event.location.isEmpty()) {
        const int h = m_location->heightForWidth(textWidth);
        m_location->setGeometry(10 + inset, y, textWidth, h);
        y += h + 5;
    }
    if (!m_event.notes.isEmpty())
        m_notes->setGeometry(10 + inset, y, textWidth, m_notes->heightForWidth(textWidth));
    const QSize join = m_join->sizeHint();
    m_join->setGeometry(width() - 8 - join.width(), 4, join.width(), join.height());
}

void PreviewContent::resizeEvent(QResizeEvent *)
{
    place();
}

void PreviewContent::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    p.fillPath(shape, blockFill(m_event, false, false, true));
    const QColor color = eventTextColor(m_event.color);
    const TimelineFonts fonts;
    paintTitleRow(p, fonts, m_event, QRectF(10, 6, width() - 20 - (m_canJoin ? 62 : 0), 20), color);
    p.setFont(fonts.f13);
    QColor faded = color;
    faded.setAlphaF(0.75f);
    p.setPen(faded);
    const qreal inset = DayLayout::hasJoinLink(m_event) ? 20 : 0;
    p.drawText(QRectF(10 + inset, 26, width() - 20 - inset, 17), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
               m_timeRange);
}

void PreviewContent::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // A click on the details (location and notes) is taken and does nothing; elsewhere it
    // closes the preview.
    if (event->position().y() >= 6 + 20 + 17)
        return;
    if (onClose)
        onClose();
}

// ---- TimelineCanvas ----

TimelineCanvas::TimelineCanvas(DayTimeline &timeline, UrlOpener opener)
    : m_timeline(timeline)
    , m_opener(std::move(opener))
    , m_previewContent(new PreviewContent(m_opener, this))
{
    setMouseTracking(true);
    m_previewContent->hide();
    m_previewContent->onClose = [this] { m_timeline.closePreview(); };
}

bool TimelineCanvas::isPreviewed(const TimelineItem &item) const
{
    return m_timeline.previewOpen() && m_timeline.preview() && m_timeline.preview()->id == item.event.id;
}

QRectF TimelineCanvas::blockRect(const TimelineItem &item) const
{
    const bool previewed = isPreviewed(item)
        && m_previewContent->isVisibleTo(this) && m_previewContent->shownEvent().id == item.event.id;
    const int n = previewed ? 1 : item.columns;
    const double columnWidth = (width() - gridX - columnGap * (n - 1)) / n;
    const double h = std::max(double(item.start.msecsTo(item.end)) / 3600000.0 * DayTimeline::hour - 2, 24.0);
    const double x = previewed ? gridX : gridX + (columnWidth + columnGap) * item.column;
    const double y = m_timeline.yPosition(item.start) + 1;
    return {x, y, columnWidth, previewed ? std::max(h, m_timeline.m_openHeight) : h};
}

QAbstractButton *TimelineCanvas::joinButton(const QString &eventID) const
{
    JoinButton *b = m_joins.value(eventID);
    return b && b->isVisibleTo(this) ? b : nullptr;
}

void TimelineCanvas::rebuild()
{
    m_items = m_timeline.layout();
    placeChildren();
    update();
}

void TimelineCanvas::placeChildren()
{
    const QDateTime &now = m_timeline.now();
    const bool previewOpen = m_timeline.previewOpen();

    // The preview, when its event is among the day's items (the first such item).
    const TimelineItem *previewed = nullptr;
    for (const TimelineItem &item : std::as_const(m_items)) {
        if (isPreviewed(item)) {
            previewed = &item;
            break;
        }
    }
    if (previewed) {
        const CalendarSystem &cal = m_timeline.calendar();
        m_previewContent->setEvent(previewed->event, now,
                                   cal.timeText(previewed->event.start) + QStringLiteral(" – ")
                                       + cal.timeText(previewed->event.end));
        m_previewContent->show();
        const QRectF r = blockRect(*previewed);
        m_previewContent->setGeometry(r.toAlignedRect());
        m_previewContent->raise();
    } else {
        m_previewContent->hide();
    }

    // Join buttons on meetings that can be joined now, except the previewed one.
    QHash<QString, JoinButton *> kept;
    for (const TimelineItem &item : std::as_const(m_items)) {
        if (!DayLayout::hasJoinLink(item.event))
            continue;
        const bool shown = DayLayout::isJoinable(item.event, now)
            && !(previewOpen && m_timeline.preview() && m_timeline.preview()->id == item.event.id);
        if (!shown || kept.contains(item.event.id))
            continue;
        JoinButton *button = m_joins.take(item.event.id);
        if (!button)
            button = new JoinButton(item.event, m_opener, this);
        else
            button->setEvent(item.event);
        const double columnWidth = (width() - gridX - columnGap * (item.columns - 1)) / item.columns;
        const double h = std::max(double(item.start.msecsTo(item.end)) / 3600000.0 * DayTimeline::hour - 2, 24.0);
        const double frameHeight = h < tallHeight ? h : 24;
        const double x = gridX + (columnWidth + columnGap) * item.column;
        const double y = m_timeline.yPosition(item.start) + 1 + (h >= tallHeight ? 4 : 0);
        const QSize size = button->sizeHint();
        const int width = std::min(size.width(), int(columnWidth - 8));
        button->setGeometry(int(x + columnWidth - 8 - width), int(y + (frameHeight - size.height()) / 2), width,
                            size.height());
        button->setFade(previewOpen ? 0.35 : 1.0);
        button->show();
        button->update();
        kept.insert(item.event.id, button);
    }
    qDeleteAll(m_joins);
    m_joins = std::move(kept);
    if (previewed)
        m_previewContent->raise();
}

void TimelineCanvas::resizeEvent(QResizeEvent *)
{
    placeChildren();
}

int TimelineCanvas::itemAt(const QPointF &pos) const
{
    for (int i = int(m_items.size()) - 1; i >= 0; --i)
        if (!isPreviewed(m_items[i]) && blockRect(m_items[i]).contains(pos))
            return i;
    return -1;
}

void TimelineCanvas::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int index = itemAt(event->position());
    if (index < 0)
        m_timeline.closePreview();
    else
        m_timeline.togglePreview(m_items[index].event);
}

void TimelineCanvas::mouseMoveEvent(QMouseEvent *event)
{
    const int index = itemAt(event->position());
    const std::optional<QString> id = index >= 0 ? std::optional(m_items[index].event.id) : std::nullopt;
    setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (id != m_hovered) {
        m_hovered = id;
        update();
    }
}

void TimelineCanvas::leaveEvent(QEvent *)
{
    if (m_hovered) {
        m_hovered.reset();
        update();
    }
}

void TimelineCanvas::paintBlock(QPainter &p, const TimelineItem &item, const TimelineFonts &fonts) const
{
    const CalendarEvent &e = item.event;
    const QDateTime &now = m_timeline.now();
    const bool dimmed = m_timeline.previewOpen() && !isPreviewed(item);
    const bool ended = e.end <= now;
    const QRectF r = blockRect(item);
    QColor fill = blockFill(e, dimmed, ended, false);
    if (m_hovered == e.id)
        fill = brighter(fill, 0.12);
    QPainterPath shape;
    shape.addRoundedRect(r, 8, 8);
    p.fillPath(shape, fill);

    QColor color = eventTextColor(e.color);
    if (dimmed)
        color = QColor::fromRgbF(1, 1, 1, 0.35f);
    else if (ended)
        color = QColor::fromRgbF(1, 1, 1, 0.55f);
    const bool joinable = DayLayout::isJoinable(e, now);
    const QRectF content = r.adjusted(10, 0, joinable ? -72 : -10, 0);
    if (content.width() <= 0)
        return;
    p.save();
    p.setClipPath(shape);
    const CalendarSystem &cal = m_timeline.calendar();
    QColor faded = color;
    faded.setAlphaF(color.alphaF() * 0.75f);
    if (r.height() < tallHeight) {
        const QString start = cal.timeText(e.start);
        const QFont &font = fonts.f14;
        const qreal timeWidth = fonts.f14Metrics.horizontalAdvance(start);
        // The time keeps its natural width; the title row takes what is left, down to nothing.
        const qreal rowWidth = std::max<qreal>(0, content.width() - timeWidth - 4);
        const qreal natural = (DayLayout::hasJoinLink(e) ? 20 : 0) + fonts.titleMetrics.horizontalAdvance(e.title);
        const qreal used = std::min(natural, rowWidth);
        if (used >= 14)
            paintTitleRow(p, fonts, e, QRectF(content.left(), r.top(), used, r.height()), color);
        p.setFont(font);
        p.setPen(faded);
        p.drawText(QRectF(content.left() + (used >= 14 ? used + 4 : 0), r.top(), timeWidth + 1, r.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, start);
    } else {
        paintTitleRow(p, fonts, e, QRectF(content.left(), r.top() + 6, content.width(), 20), color);
        p.setFont(fonts.f13);
        p.setPen(faded);
        const qreal inset = DayLayout::hasJoinLink(e) ? 20 : 0;
        p.drawText(QRectF(content.left() + inset, r.top() + 26, content.width() - inset, 17),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   cal.timeText(e.start) + QStringLiteral(" – ") + cal.timeText(e.end));
    }
    p.restore();
}

void TimelineCanvas::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool previewOpen = m_timeline.previewOpen();
    const CalendarSystem &cal = m_timeline.calendar();
    const QRectF dirty = event->rect();

    // Hour rows: label centred on the line, the line from x 50 to the right edge.
    p.setOpacity(previewOpen ? 0.35 : 1.0);
    const TimelineFonts fonts;
    const QFont &labelFont = fonts.f12;
    const QFontMetricsF labelMetrics(labelFont);
    for (int h = 0; h <= 24; ++h) {
        const QDateTime instant = m_timeline.day().addSecs(qint64(h) * 3600);
        const double y = m_timeline.yPosition(instant);
        if (y + 7 < dirty.top() || y - 7 > dirty.bottom())
            continue;
        p.fillRect(QRectF(gridX, y - 0.5, width() - gridX, 1), CalendarPalette::hairline);
        const QString label = cal.timeText(instant);
        const qreal natural = labelMetrics.horizontalAdvance(label);
        const qreal scale = natural > 40 ? std::max(0.6, 40 / natural) : 1.0;
        p.save();
        p.setFont(labelFont);
        p.setPen(CalendarPalette::muted);
        p.translate(0, y);
        p.scale(scale, scale);
        p.drawText(QRectF(0, -7 / scale, 40 / scale, 14 / scale), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   label);
        p.restore();
    }
    p.setOpacity(1);

    for (const TimelineItem &item : std::as_const(m_items)) {
        if (isPreviewed(item) && m_previewContent->isVisibleTo(this))
            continue; // the preview draws itself, above everything
        if (blockRect(item).intersects(dirty))
            paintBlock(p, item, fonts);
    }

    // The current-time marker on today.
    if (cal.sameDay(m_timeline.now(), m_timeline.day())) {
        const double y = m_timeline.yPosition(m_timeline.now());
        p.setOpacity(previewOpen ? 0.35 : 1.0);
        p.fillRect(QRectF(44, y - 1, width() - 44, 2), CalendarPalette::red);
        p.setPen(Qt::NoPen);
        p.setBrush(CalendarPalette::red);
        p.drawEllipse(QRectF(40, y - 4, 8, 8));
        p.setOpacity(1);
    }
}
