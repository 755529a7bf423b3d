#pragma once

#include "HomeFeature/ScreenTimeTypes.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;
class ScreenTimeModel;

// A 24 × 24 button showing a chevron symbol, secondary text colour when it can act and the
// disabled colour when not.
class ChevronButton : public QAbstractButton
{
    Q_OBJECT
public:
    ChevronButton(const QString &symbol, QWidget *parent = nullptr);
    QSize sizeHint() const override { return QSize(24, 24); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
};

// The Day/Week switch: one 56 × 24 cell per tab on a rounded container; the selected cell is
// filled and its text primary. A click sets the tab through `set`, also when it is the current
// one (the card ignores an unchanged tab).
class TabPicker : public QWidget
{
    Q_OBJECT
public:
    TabPicker(std::function<ScreenTimeTab()> get, std::function<void(ScreenTimeTab)> set, QWidget *parent = nullptr);

    QAbstractButton *cell(ScreenTimeTab tab) const;
    // Re-reads the tab.
    void refresh();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<ScreenTimeTab()> m_get;
    std::function<void(ScreenTimeTab)> m_set;
    QList<QAbstractButton *> m_cells;
};

// The card's header row: previous button, the title of what is shown or selected, next
// button, and the Day/Week picker at the trailing end.
class ScreenTimeHeader : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenTimeHeader(ScreenTimeModel &model, QWidget *parent = nullptr);

    ChevronButton *previous() const { return m_previous; }
    ChevronButton *next() const { return m_next; }
    QLabel *title() const { return m_title; }
    TabPicker *picker() const { return m_picker; }

private:
    void refresh();

    ScreenTimeModel &m_model;
    ChevronButton *m_previous;
    QLabel *m_title;
    ChevronButton *m_next;
    TabPicker *m_picker;
};

// The headline: "Total" and the time of the scoped intervals, or "Uninterrupted" and the
// whole length of a selected work session in the session colour.
class ScreenTimeHeadline : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenTimeHeadline(ScreenTimeModel &model, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    QLabel *figure() const { return m_figure; }

private:
    void refresh();

    ScreenTimeModel &m_model;
    QLabel *m_label;
    QLabel *m_figure;
};
