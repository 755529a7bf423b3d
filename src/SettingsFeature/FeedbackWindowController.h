#pragma once

#include "SettingsFeature/FeedbackView.h"

#include <QObject>
#include <QPointer>

#include <memory>

class Clock;
class FrontWindow;
class QWidget;

// The feedback window of the notch instance: a fixed 500 × 340 window titled "Send Feedback"
// with the desktop's title bar and close button, holding one FeedbackView.
//
// show() brings a window that is open to the front as it is, with everything typed so far.
// Otherwise it makes a new window with an empty form (replacing a closed one), centres it on the
// screen under the pointer and brings it to the front. Closing the window (Cancel, Escape, the
// close button) hides it; the controller keeps it until the next show() replaces it. A send
// still running in a replaced window finishes without touching the new one.
class FeedbackWindowController : public QObject
{
    Q_OBJECT
public:
    FeedbackWindowController(FeedbackSend send, FrontWindow &front, Clock &clock, QObject *parent = nullptr);
    ~FeedbackWindowController() override;

    void show();

    // The current window (possibly closed), or null before the first show.
    QWidget *window() const { return m_window.get(); }
    // The current window's form, or null before the first show.
    FeedbackView *view() const { return m_view; }

    static constexpr QSize windowSize{500, 340};

private:
    void createWindow();

    FeedbackSend m_send;
    FrontWindow &m_front;
    Clock &m_clock;
    std::unique_ptr<QWidget> m_window;
    QPointer<FeedbackView> m_view;
};
