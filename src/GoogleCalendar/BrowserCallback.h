#pragma once

#include "Platform/CancelToken.h"
#include "GoogleCalendar/Completion.h"
#include "GoogleCalendar/GoogleAuthError.h"
#include "Platform/Clock.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class NotificationBus;

// Carries a browser sign-in back to the application. It holds the one sign-in that waits for
// its redirect, takes redirect URLs (from this process's command line, or forwarded by another
// instance), hands each to the waiting sign-in whose state it carries, and forwards the ones it
// cannot place to the other running instances as the notification "<bundle id>.redirect".
//
// The application's desktop entry declares the redirect scheme as x-scheme-handler/<scheme>, so
// the browser's redirect starts the application with the URL as its argument; that process
// calls receiveAndFlush() and exits.
class BrowserCallback : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        // Opens a URL in the user's default browser.
        std::function<void(const QUrl &)> openURL;
        // Brings this instance to the front after its sign-in took a redirect (may be empty).
        std::function<void()> activate;
        // Closes the browser tabs whose address contains the text, where the application may
        // control the browser (may be empty: the tab then stays open).
        std::function<void(const QString &)> closeTabsContaining;
        // Seconds a sign-in waits for its redirect before it fails.
        double waitLimit = 600;
    };

    // Observes the redirect notification on `bus` from construction on.
    BrowserCallback(NotificationBus &bus, Clock &clock, Options options, QObject *parent = nullptr);
    ~BrowserCallback() override;

    // Waits for the redirect whose "state" query item equals `state`, calling `open` once the
    // wait is registered. A newer wait makes this one fail with `canceledLogin`; after the wait
    // limit it fails with "The sign-in timed out.". Cancelling `cancel` ends the wait at once
    // (inside CancelToken::cancel()) with `cancelled`, and a later redirect finds nothing waiting.
    QCoro::Task<GoogleResult<QUrl>> wait(QString state, std::function<void()> open, CancelToken cancel = {});

    // Gives the URL to the waiting sign-in when its "state" matches exactly. Returns whether it did.
    bool deliver(const std::optional<QString> &text);
    // Delivers here, or else forwards to the other instances. Returns whether it was delivered here.
    bool receive(const std::optional<QString> &text);
    // receive(), then completes once a forwarded notification has left the process.
    QCoro::Task<bool> receiveAndFlush(std::optional<QString> text);

    void openInBrowser(const QUrl &url);
    // Starts closing the sign-in tab and returns at once (see Options::closeTabsContaining).
    void closeSignInTab(const QString &needle);

    bool isWaiting() const { return m_pending.has_value(); }

    // "<bundle id>.redirect"
    static QString notificationName();
    // The first argument that is a URL of `scheme` (compared without regard to case).
    static std::optional<QString> redirectArgument(const QStringList &arguments, const QString &scheme);
    // The longest redirect text taken.
    static constexpr qsizetype maxRedirectLength = 16 * 1024;
    // The redirect text as a URL: nothing when it is missing, too long or not a valid URL.
    static std::optional<QUrl> redirectURL(const std::optional<QString> &text);

private:
    struct Pending
    {
        QString state;
        Completion<GoogleResult<QUrl>> completion;
        ClockTimer limit;
    };

    void onNotification(const QString &name, const std::optional<QString> &object);

    NotificationBus &m_bus;
    Clock &m_clock;
    Options m_options;
    std::optional<Pending> m_pending;
};
