#pragma once

#include "DesignSystem/Motion.h"
#include "HomeFeature/ScreenTimeTypes.h"

#include <QWidget>

class ScreenTimeModel;
class ViewAnimator;

// The icon of an application from its desktop entry: "<key>.desktop" among the installed
// entries (XDG_DATA_HOME and XDG_DATA_DIRS), its Icon as a file path or a name in the icon
// theme. Found entries are kept in `icons` (also when their icon is empty, so they are not read
// again); keys without an entry (web sites, "other", removed applications) are looked up again
// each time. A key that could leave the applications folder (a "/" or a leading ".") has no
// entry.
std::optional<QIcon> iconFor(const QString &key, QHash<QString, QIcon> &icons);

// The screen-time card's application list: one row per entry of the model's rows, 14 points
// apart: the icon (or a tile with the label's first letter), the name and time (digits in cells
// of equal width), and a bar of the row's share against the list's scale with the part inside
// work sessions over it.
//
// When the scope changes the list moves to its new rows in 0.15 s (ease-in-out): rows that stay
// slide to their places and their bars grow or shrink, new rows fade in where they will stand,
// rows that go fade out where they stood. Under reduced motion, and when a refresh or another
// period changes the rows, it shows them at once.
class AppList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 28;
    static constexpr int rowSpacing = 14;
    static constexpr Motion changeMotion = Motion::easeInOut(0.15);

    explicit AppList(ScreenTimeModel &model, QWidget *parent = nullptr);

    // Where a row is drawn now: its top, its bars as fractions of the row's width, its opacity.
    struct RowLook
    {
        AppRow row;
        double top = 0;
        double activity = 0;
        double session = 0;
        double opacity = 1;
    };
    // The rows drawn now, those that go included, in drawing order.
    QList<RowLook> looks() const;
    ViewAnimator &animator() const { return *m_progress; }

    QSize sizeHint() const override;

    // The three layers of a row's bar, as widths for a bar `width` wide.
    struct BarWidths
    {
        double track;
        double activity;
        double session;
    };
    static BarWidths barWidths(const AppRow &row, double scale, double width);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void modelChanged();
    static QList<RowLook> layout(const AppRows &rows);

    ScreenTimeModel &m_model;
    ViewAnimator *m_progress; // 0 → 1 from m_from to m_to
    QList<RowLook> m_from;    // parallel to m_to
    QList<RowLook> m_to;
    std::optional<Scope> m_scope;
};
