#pragma once

#include "DesignSystem/AccessRow.h"
#include "OnboardingFeature/BoolBinding.h"

#include <QList>
#include <QWidget>

#include <functional>

class Clock;
class QAbstractButton;
class QLabel;
class QPushButton;

// The onboarding window's one page, 480 × 520, in the desktop's own colours:
//
// - a header 32 from the top, inset 32 left and right: the title (title style, bold) over "Turn on
//   what you need. You can change it later in Settings." (secondary), 4 apart;
// - a grouped form: a box holding the switch "Start at login", then a box holding one AccessRow
//   per item in the given order, under which stands "Your data stays on this computer."
//   (secondary); with no items only that line is left of the second group;
// - a bottom bar inset 20 on every side with "Continue" at its trailing end: a prominent button
//   that Return (or Enter) presses too, wherever the focus is in the window. It runs `next`.
//
// The switch is bound both ways: it shows the binding's value, writes a flip through the binding
// at once (and then shows the value read back, so a value the setter corrected shows as it
// is), and follows changes made elsewhere while the page is open. The page keeps no state of
// its own; each row reads its item's status itself.
class AccessStep : public QWidget
{
    Q_OBJECT
public:
    static constexpr QSize contentSize{480, 520};

    AccessStep(const QString &title, const QList<AccessItem> &items, BoolBinding startAtLogin,
               std::function<void()> next, Clock &clock, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QAbstractButton *startAtLoginSwitch() const { return m_switch; }
    const QList<AccessRow *> &rows() const { return m_rows; }
    // The box that holds the rows; hidden when there are none.
    QWidget *rowsBox() const { return m_rowsBox; }
    QLabel *footer() const { return m_footer; }
    QPushButton *continueButton() const { return m_continue; }

private:
    void showBinding();

    BoolBinding m_binding;
    QLabel *m_title;
    QAbstractButton *m_switch;
    QList<AccessRow *> m_rows;
    QWidget *m_rowsBox;
    QLabel *m_footer;
    QPushButton *m_continue;
};
