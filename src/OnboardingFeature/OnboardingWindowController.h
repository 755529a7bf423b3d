#pragma once

#include "DesignSystem/AccessRow.h"
#include "OnboardingFeature/BoolBinding.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>

class AccessStep;
class Clock;
class FrontWindow;
class QWidget;

// The first-run window of the notch instance: one page, the access step (AccessStep.h), in an
// ordinary window with the desktop's title bar (title left empty, so the window manager shows
// the application's name), closable but neither resizable nor minimisable.
//
// The application makes one controller at launch and keeps it; nothing shows until show().
// show() brings a visible window to the front as it is; otherwise it makes a new window with a
// fresh page (dropping the one made before), 480 × 360 and centred on the screen under the
// pointer, which grows to 480 × 520 and is centred again on the next turn of the event loop
// after it first appears. `access` gives the permission items each time a new page is made, so
// the rows follow what the desktop offers at that moment (such as its default browser), not
// what it offered at launch.
//
// Every close of a window of this controller, by "Continue", Return or the title bar's close
// button, calls onFinish once, as the window is about to close; the controller keeps no record
// of earlier calls. The application's quit closes the window too, and that close finishes
// nothing: an onboarding left open at quit starts again on the next launch. welcomeTitle gives
// the page's heading each time a page is made.
class OnboardingWindowController : public QObject
{
    Q_OBJECT
public:
    static constexpr QSize initialSize{480, 360};
    static constexpr QSize finalSize{480, 520};

    // What the window needs of the application beyond the four values it shows.
    struct Environment
    {
        Clock &clock;             // the permission rows' once-a-second refresh
        FrontWindow &frontWindow; // brings the window to the user
    };

    OnboardingWindowController(std::function<QList<AccessItem>()> access, BoolBinding startAtLogin,
                               std::function<void()> onFinish,
                               std::function<QString()> welcomeTitle, Environment environment,
                               QObject *parent = nullptr);
    ~OnboardingWindowController() override;

    void show();

    // The window made last, kept after it closes; nullptr before the first show().
    QWidget *window() const;
    // The page of that window.
    AccessStep *step() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Window;

    std::function<QList<AccessItem>()> m_access;
    BoolBinding m_startAtLogin;
    std::function<void()> m_onFinish;
    std::function<QString()> m_welcomeTitle;
    Environment m_environment;
    QPointer<Window> m_window;
    // Set while the application's quit closes its windows.
    bool m_quitting = false;
};
