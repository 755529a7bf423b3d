#pragma once

#include "HomeFeature/ScreenTimeTypes.h"

#include <QWidget>

class ScreenTimeModel;

// The icon of an application from its desktop entry: "<key>.desktop" among the installed
// entries (XDG_DATA_HOME and XDG_DATA_DIRS), its Icon as a file path or a name in the icon
// theme. Found entries are kept in `icons` (also when their icon is empty, so they are not read
// again); keys without an entry (web sites, "other", removed applications) are looked up again
// each time. A key that could leave the applications folder (a "/" or a leading ".") has no
// entry.
std::optional<QIcon> iconFor(const QString &key, QHash<QString, QIcon> &icons);

// The screen-time card's application list: one row per entry of the model's rows, 14 points
// apart: the icon (or a tile with the label's first letter), the name and time, and a bar of
// the row's share against the list's scale with the part inside work sessions over it.
class AppList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 28;
    static constexpr int rowSpacing = 14;

    explicit AppList(ScreenTimeModel &model, QWidget *parent = nullptr);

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
    ScreenTimeModel &m_model;
};
