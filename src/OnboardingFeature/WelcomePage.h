#pragma once

#include <QWidget>

#include <functional>

class PillButton;

// The notch page that greets a new user: "Welcome to Nuvek" (22 points, semibold, primary),
// "Your work day, in the notch" (body, secondary) and the selected pill "Get Started", which
// calls the action on every click. A centred column, 6 apart with 14 more above the pill, 12
// of space above it and 28 below, as wide as the page. The page keeps no state: a click changes
// nothing on it.
class WelcomePage : public QWidget
{
    Q_OBJECT
public:
    explicit WelcomePage(std::function<void()> action, QWidget *parent = nullptr);

    PillButton *button() const { return m_button; }

private:
    PillButton *m_button;
};
