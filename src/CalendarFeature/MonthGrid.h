#pragma once

#include "CalendarFeature/CalendarSystem.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

// The month calendar of the calendar card: weekday letters from the locale's first weekday, the
// day numbers of one month in seven columns, today on a red disc, the selected day on a dark
// one. In its place it can show a month picker: the twelve months of the year in three columns.
// A pure view: the host owns the month, the selection and the picker flag, and decides what a
// click does. 306 points high; the width comes from the host.
class MonthGrid : public QWidget
{
    Q_OBJECT
public:
    // Where a month's days fall: its first instant, the blank cells before day 1 and its length.
    struct Layout
    {
        QDateTime start;
        int leading = 0; // 0…6
        int days = 0;
        int rows() const { return (leading + days + 6) / 7; }
    };
    static Layout monthLayout(const CalendarSystem &cal, const QDateTime &month);

    // How one day is drawn.
    struct DayLook
    {
        QColor number;
        std::optional<QColor> disc;
        bool bold = false;
    };

    static constexpr int height = 306;

    explicit MonthGrid(CalendarSystem cal, QWidget *parent = nullptr);

    void setMonth(const QDateTime &month, const QDateTime &today, const QDateTime &selected);
    void setPickerOpen(bool open);
    bool pickerOpen() const { return m_pickerOpen; }

    // Called with the start of a clicked day / the first instant of a clicked month.
    std::function<void(const QDateTime &)> onSelectDay;
    std::function<void(const QDateTime &)> onSelectMonth;

    const Layout &layout() const { return m_layout; }
    QStringList weekdayHeader() const;
    DayLook dayLook(int day) const;
    QRectF dayCellRect(int day) const;
    QRectF monthTileRect(int month) const;
    // The tile's text colour and whether its tile is filled.
    QColor monthTextColor(int month) const;

    QSize sizeHint() const override { return {290, height}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QDateTime dayDate(int day) const;
    QDateTime tileDate(int month) const;

    CalendarSystem m_cal;
    QDateTime m_month;
    QDateTime m_today;
    QDateTime m_selected;
    bool m_pickerOpen = false;
    Layout m_layout;
};
