#pragma once

#include "Platform/Clock.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// "Paste Again" pastes into whatever window is in front when the paste happens; asked from the
// settings window, that would be the settings window itself. So the window gives the keyboard
// back first: run() minimises it, and `paste` runs once it has lost the keyboard (at once when
// it did not have it). When the window still holds the keyboard `waitSeconds` later (no window
// manager, or one that refuses), `copyOnly` runs instead and nothing is pasted. A new run()
// replaces a pending one.
class PasteHandOff : public QObject
{
    Q_OBJECT
public:
    static constexpr double waitSeconds = 1;

    explicit PasteHandOff(Clock &clock, QObject *parent = nullptr);

    void run(QWidget *window, std::function<void()> paste, std::function<void()> copyOnly);
    bool isPending() const { return !m_window.isNull(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish(bool pasteNow);

    Clock &m_clock;
    ClockTimer m_timeout;
    QPointer<QWidget> m_window;
    std::function<void()> m_paste;
    std::function<void()> m_copyOnly;
};
