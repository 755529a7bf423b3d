#include "CalendarFeature/MonthGrid.h"

#include "CalendarFeature/CalendarPalette.h"
#include "DesignSystem/Tokens.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr qreal headerHeight = 14;
constexpr qreal headerGap = 6;
constexpr qreal rowHeight = 46;
constexpr qreal rowGap = 2;
constexpr qreal disc = 32;
constexpr qreal pickerTop = 14;
constexpr qreal tileHeight = 52;
constexpr qreal tileGap = 8;

} // namespace

MonthGrid::Layout MonthGrid::monthLayout(const CalendarSystem &cal, const QDateTime &month)
{
    Layout l;
    l.start = cal.startOfMonth(month);
    const QDate first = cal.local(l.start).date();
    l.leading = (first.dayOfWeek() - int(cal.firstWeekday()) + 7) % 7;
    l.days = first.daysInMonth();
    return l;
}

MonthGrid::MonthGrid(CalendarSystem cal, QWidget *parent)
    : QWidget(parent)
    , m_cal(std::move(cal))
{
    setFixedHeight(height);
    setCursor(Qt::ArrowCursor);
}

void MonthGrid::setMonth(const QDateTime &month, const QDateTime &today, const QDateTime &selected)
{
    if (month == m_month && today == m_today && selected == m_selected)
        return;
    m_month = month;
    m_today = today;
    m_selected = selected;
    m_layout = monthLayout(m_cal, month);
    update();
}

void MonthGrid::setPickerOpen(bool open)
{
    if (open != m_pickerOpen) {
        m_pickerOpen = open;
        update();
    }
}

QStringList MonthGrid::weekdayHeader() const
{
    QStringList header;
    for (int i = 0; i < 7; ++i)
        header << m_cal.weekdayLetter(Qt::DayOfWeek((int(m_cal.firstWeekday()) - 1 + i) % 7 + 1));
    return header;
}

QDateTime MonthGrid::dayDate(int day) const
{
    return m_cal.addDays(m_layout.start, day - 1);
}

QDateTime MonthGrid::tileDate(int month) const
{
    return m_cal.monthStart(m_cal.local(m_month).date().year(), month);
}

MonthGrid::DayLook MonthGrid::dayLook(int day) const
{
    const QDateTime date = dayDate(day);
    const bool isToday = m_cal.sameDay(date, m_today);
    const bool isPast = date < m_cal.startOfDay(m_today);
    DayLook look;
    look.bold = isToday;
    if (isToday)
        look.number = Qt::white;
    else if (isPast)
        look.number = CalendarPalette::muted;
    else if (m_cal.isWeekend(date))
        look.number = CalendarPalette::tertiary;
    else
        look.number = CalendarPalette::primary;
    if (isToday)
        look.disc = CalendarPalette::red;
    else if (m_cal.sameDay(date, m_selected))
        look.disc = CalendarPalette::selection;
    return look;
}

QRectF MonthGrid::dayCellRect(int day) const
{
    const int index = m_layout.leading + day - 1;
    const qreal column = width() / 7.0;
    const qreal top = headerHeight + headerGap + (index / 7) * (rowHeight + rowGap);
    return {column * (index % 7), top, column, rowHeight};
}

QRectF MonthGrid::monthTileRect(int month) const
{
    const qreal column = (width() - 2 * tileGap) / 3.0;
    const int index = month - 1;
    return {(column + tileGap) * (index % 3), pickerTop + (index / 3) * (tileHeight + tileGap), column, tileHeight};
}

QColor MonthGrid::monthTextColor(int month) const
{
    if (m_cal.sameMonth(tileDate(month), m_today))
        return CalendarPalette::red;
    if (month == m_cal.local(m_month).date().month())
        return CalendarPalette::primary;
    return CalendarPalette::secondary;
}

void MonthGrid::paintEvent(QPaintEvent *)
{
    if (!m_month.isValid())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    if (m_pickerOpen) {
        p.setFont(NotchFont::system(16, QFont::Medium));
        const int shown = m_cal.local(m_month).date().month();
        for (int m = 1; m <= 12; ++m) {
            const QRectF tile = monthTileRect(m);
            if (m == shown) {
                QPainterPath path;
                path.addRoundedRect(tile, 14, 14);
                p.fillPath(path, CalendarPalette::selection);
            }
            p.setPen(monthTextColor(m));
            p.drawText(tile, Qt::AlignCenter | Qt::TextSingleLine, m_cal.shortMonthName(tileDate(m)));
        }
        return;
    }

    const qreal column = width() / 7.0;
    p.setFont(NotchFont::system(12, QFont::Medium));
    p.setPen(CalendarPalette::muted);
    const QStringList header = weekdayHeader();
    for (int i = 0; i < 7; ++i)
        p.drawText(QRectF(column * i, 0, column, headerHeight), Qt::AlignCenter | Qt::TextSingleLine, header.at(i));

    QFont regular = NotchFont::system(15, QFont::Medium);
    QFont bold = NotchFont::system(15, QFont::DemiBold);
    for (int d = 1; d <= m_layout.days; ++d) {
        const QRectF cell = dayCellRect(d);
        const QRectF circle(cell.center().x() - disc / 2, cell.top(), disc, disc);
        const DayLook look = dayLook(d);
        if (look.disc) {
            p.setPen(Qt::NoPen);
            p.setBrush(*look.disc);
            p.drawEllipse(circle);
        }
        p.setFont(look.bold ? bold : regular);
        p.setPen(look.number);
        p.drawText(circle, Qt::AlignCenter | Qt::TextSingleLine, m_cal.locale().toString(d));
    }
}

void MonthGrid::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF pos = event->position();
    if (m_pickerOpen) {
        for (int m = 1; m <= 12; ++m) {
            QPainterPath tile;
            tile.addRoundedRect(monthTileRect(m), 14, 14);
            if (tile.contains(pos)) {
                if (onSelectMonth)
                    onSelectMonth(tileDate(m));
                return;
            }
        }
        return;
    }
    for (int d = 1; d <= m_layout.days; ++d) {
        if (dayCellRect(d).contains(pos)) {
            if (onSelectDay)
                onSelectDay(dayDate(d));
            return;
        }
    }
}
