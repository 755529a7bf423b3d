#pragma once

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class Tour;

// The strip in the expanded notch's footer that leads through the tour: the current stop's text
// (13 points, one line, cut with "…" when the row is too narrow), a flexible space, one progress
// dot per stop (5 × 5, 5 apart, full white for the stop shown and white at 0.3 for the others),
// "Skip" (plain, in the secondary colour; ends the tour) and "Next" (bordered prominent, small;
// moves on), titled "Done" on the last stop. Parts are 14 apart, inset 28 left and right, and
// centred in whatever height the row is given.
//
// The row shows the stop it last saw: it takes the tour's index when it is first shown and on
// every change of the index while the tour runs, and keeps the stop it showed once the tour ends
// (so the footer does not flash the first stop or go blank while the notch takes it away).
// It draws in the notch's colours and takes no keyboard focus.
class TourRow : public QWidget
{
    Q_OBJECT
public:
    // The height the notch gives the footer while the tour runs.
    static constexpr int footerHeight = 48;

    explicit TourRow(Tour &tour, QWidget *parent = nullptr);

    // The position of the stop the row shows.
    int shown() const { return m_shown; }

    QString stopText() const;
    QWidget *dots() const;
    QAbstractButton *skipButton() const;
    QAbstractButton *nextButton() const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void follow();
    void showStop(int position);

    class StopText;
    class TourDots;
    class TourButton;

    QPointer<Tour> m_tour;
    int m_shown = 0;
    bool m_followed = false;
    StopText *m_text;
    TourDots *m_dots;
    TourButton *m_skip;
    TourButton *m_next;
};
