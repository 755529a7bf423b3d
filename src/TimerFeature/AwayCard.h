#pragma once

#include <QSize>
#include <QWidget>

class AccentPill;
class AwayCheck;
class PillButton;
class QLabel;

// The away question in the closed notch's alert slot: "No input for N min · Were you active?"
// (N the whole minutes, the fraction dropped) in the notch title font, then "Yes" (an accent
// pill, 28 high: dismiss) and "No" (a plain pill: answer with active false), padded 14 left and
// right and 12 at the bottom. It shows the open question, else the last one asked (so a card
// that is closing keeps its text), and hides itself while nothing was ever asked. The check
// must outlive the card.
class AwayCard : public QWidget
{
    Q_OBJECT
public:
    // The alert slot's size while the card shows.
    static constexpr QSize size{440, 56};

    explicit AwayCard(AwayCheck &check, QWidget *parent = nullptr);

    // The question as shown; empty while hidden.
    QString text() const;
    AccentPill *yesButton() const { return m_yes; }
    PillButton *noButton() const { return m_no; }

    QSize sizeHint() const override { return size; }

private:
    void refresh();

    AwayCheck &m_check;
    QLabel *m_label;
    AccentPill *m_yes;
    PillButton *m_no;
};
