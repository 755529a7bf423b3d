#pragma once

#include <QObject>
#include <QPointer>

class QWidget;

// Brings the application's ordinary windows (onboarding, feedback, settings) to the front.
//
// The notch instance normally runs as an accessory: no taskbar presence of its own, only the
// notch panels and the status item. While one of its titled windows is open it behaves as a
// regular application. Linux has no Dock and no activation policy, so the policy is recorded
// here (activationPolicy(), activationPolicyChanged()) for whoever shows the application's
// presence; the part that acts is raising and activating our own window.
//
// The composition root owns one FrontWindow; window controllers call bringToFront() instead of
// show(). The first call installs a close watcher on the application that stays for the life of
// this object: when a titled window (a top-level window with a frame: not frameless, not a
// popup, tool tip or splash screen, so never a notch panel) closes and no other titled window
// is visible, the policy becomes accessory again. It decides on the next turn of the event loop,
// once the window has handled the close: a close the window refuses changes nothing. The
// watcher also sees windows that were never brought to the front this way.
class FrontWindow : public QObject
{
    Q_OBJECT
public:
    enum class ActivationPolicy { regular, accessory };
    Q_ENUM(ActivationPolicy)

    explicit FrontWindow(QObject *parent = nullptr);
    ~FrontWindow() override;

    ActivationPolicy activationPolicy() const { return m_policy; }
    void setActivationPolicy(ActivationPolicy policy);

    // Shows `window` on the current workspace, raises it and makes it the active window.
    // As an accessory, the policy becomes regular first and the activation follows on the next
    // turn of the event loop (once the window is mapped); as a regular application the window
    // is activated at once.
    void bringToFront(QWidget *window);

    // Whether the close watcher is installed.
    bool isWatchingCloses() const { return m_watching; }

    // Whether `window` counts as a titled window.
    static bool isTitled(const QWidget *window);

Q_SIGNALS:
    void activationPolicyChanged(FrontWindow::ActivationPolicy policy);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void windowClosed();

    ActivationPolicy m_policy = ActivationPolicy::accessory;
    bool m_watching = false;
};
