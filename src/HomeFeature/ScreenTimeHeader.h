#pragma once

#include "DesignSystem/Motion.h"
#include "HomeFeature/ScreenTimeTypes.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QLabel;
class ScreenTimeModel;
class ViewAnimator;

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
    QLabel *title() const;
    TabPicker *picker() const { return m_picker; }

private:
    void refresh();

    ScreenTimeModel &m_model;
    ChevronButton *m_previous;
    QLabel *m_title;
    ChevronButton *m_next;
    TabPicker *m_picker;
};

// The headline's figure: a length of time with digits in cells of equal width. A change made
// with a transition takes 0.2 s (ease-in-out): the characters that differ roll upward, the old
// ones out above and the new ones in from below, while the colour follows; under reduced motion
// they cross-fade in place. A change without one shows at once.
class HeadlineFigure : public QWidget
{
    Q_OBJECT
public:
    static constexpr Motion transition = Motion::easeInOut(0.2);

    explicit HeadlineFigure(QWidget *parent = nullptr);

    QString text() const { return m_text; }
    QColor color() const { return m_color; }
    void setFigure(const QString &text, const QColor &color, bool transition);
    // How far the transition has come: 0 at its start, 1 at rest.
    double progress() const;
    ViewAnimator &animator() const { return *m_progress; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont m_font;
    QString m_text;
    QColor m_color;
    QString m_from;
    QColor m_fromColor;
    ViewAnimator *m_progress;
};

// The headline: "Total" and the time of the scoped intervals, or "Uninterrupted" and the
// whole length of a selected work session in the session colour. The figure changes with its
// transition when the scope changes, and at once when a refresh changes it.
class ScreenTimeHeadline : public QWidget
{
    Q_OBJECT
public:
    explicit ScreenTimeHeadline(ScreenTimeModel &model, QWidget *parent = nullptr);

    QLabel *label() const { return m_label; }
    HeadlineFigure *figure() const { return m_figure; }

private:
    void refresh();

    ScreenTimeModel &m_model;
    QLabel *m_label;
    HeadlineFigure *m_figure;
    std::optional<Scope> m_scope; // the scope last shown
};
