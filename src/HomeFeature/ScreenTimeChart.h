#pragma once

#include "DesignSystem/Motion.h"
#include "HomeFeature/ScreenTimeTypes.h"

#include <QDateTime>
#include <QWidget>

class ScreenTimeModel;
class ViewAnimator;

// The bar chart of the screen-time card: one column per hour of the shown day or per day of
// the shown week, each bar the column's use with the part inside work sessions at its foot,
// bright inside the scope and dim outside it, behind them a band over a highlighted range.
//
// The pointer selects: hovering a column with time shows it; a press that moves over other
// columns pins the range (up to the last column that is not in the future); Shift-click pins
// the range from the last clicked column; a click on a bar (or up to 4 points above it) pins
// or unpins its column, a click above that clears the selection; a double click opens a day of
// the week, or pins the work session that holds most of an hour. Keys while it has the focus:
// Left and Right step to the previous and next day or week, Return pins the hovered column,
// Escape clears the selection. Each column is one accessible button.
//
// While a press is in progress the chart asks the notch to stay open; it owns Escape while it
// has the focus, and its rectangle is a swipe zone of the notch.
//
// A bar going into or out of the scope changes its colours with a 0.2 s ease-in-out (kept under
// reduced motion: nothing moves); a new period or tab shows its colours at once.
class ScreenTimeChart : public QWidget
{
    Q_OBJECT
public:
    static constexpr Motion highlightMotion = Motion::easeInOut(0.2);

    explicit ScreenTimeChart(ScreenTimeModel &model, QWidget *parent = nullptr);

    ScreenTimeModel &model() const { return m_model; }
    int count() const;
    // The column's rectangle in the chart's coordinates.
    QRectF columnRect(int i) const;
    // "<name>, <total>, <in sessions> in sessions".
    QString accessibleText(int i) const;
    // The default action of a column's accessible element: a click on it now.
    void activateColumn(int i);
    // How lit column i is drawn now: 1 in the scope's colours, 0 in the dim ones, between them
    // while the highlight changes.
    double highlight(int i) const;
    ViewAnimator &highlightAnimator() const { return *m_lit; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    int columnAt(double x) const;
    void modelChanged();

    ScreenTimeModel &m_model;
    ViewAnimator *m_lit;
    QDateTime m_litPeriod; // the first column's start when m_lit was last set
    int m_pressColumn = -1;
    bool m_pressing = false;
    bool m_keepsOpen = false;
};

// The labels under the chart: the hours 00, 06, 12 and 18 of a day, or the narrow weekday
// names of a week with today's in bold.
class ScreenTimeAxis : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenTimeAxis(ScreenTimeModel &model, QWidget *parent = nullptr);

    // The label of column i and whether it is today's, empty where there is none.
    QString label(int i, bool *isToday = nullptr) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ScreenTimeModel &m_model;
};
