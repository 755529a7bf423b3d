#include "GoogleCalendar/BrowserCallback.h"

#include "GoogleCalendar/QueryItems.h"
#include "Platform/AppPaths.h"
#include "Platform/NotificationBus.h"

#include <QPointer>

BrowserCallback::BrowserCallback(NotificationBus &bus, Clock &clock, Options options, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_clock(clock)
    , m_options(std::move(options))
{
    connect(&m_bus, &NotificationBus::received, this, &BrowserCallback::onNotification);
    m_bus.observe(notificationName());
}

BrowserCallback::~BrowserCallback()
{
    if (m_pending)
        m_pending->completion.complete(GoogleAuthError::cancelled());
}

QString BrowserCallback::notificationName()
{
    return QString::fromLatin1(AppPaths::bundleID) + QStringLiteral(".redirect");
}

QCoro::Task<GoogleResult<QUrl>> BrowserCallback::wait(QString state, std::function<void()> open, CancelToken cancel)
{
    if (cancel.isCancelled())
        co_return GoogleAuthError::cancelled();
    if (m_pending) {
        m_pending->completion.complete(GoogleAuthError::canceledLogin());
        m_pending.reset();
    }
    Completion<GoogleResult<QUrl>> completion;
    // A redirect that never comes (a closed tab, a refused page) must not leave the sign-in
    // waiting for the rest of the session.
    // The timer belongs to this wait's Pending, so a newer wait or a delivery cancels it.
    ClockTimer limit = m_clock.after(m_options.waitLimit, [this, completion] {
        completion.complete(GoogleAuthError::failed(QStringLiteral("The sign-in timed out.")));
        m_pending.reset();
    });
    m_pending.emplace(Pending{state, completion, std::move(limit)});
    // A sign-in given up by its owner leaves nothing here to deliver to. Registered before the
    // wait below, so it runs first on a cancel.
    const auto giveUp = cancel.onCancel([self = QPointer<BrowserCallback>(this), state] {
        if (self && self->m_pending && self->m_pending->state == state)
            self->m_pending.reset();
    });
    if (open)
        open();
    auto result = co_await completion.wait(cancel);
    if (!result)
        co_return GoogleAuthError::cancelled();
    co_return std::move(*result);
}

std::optional<QUrl> BrowserCallback::redirectURL(const std::optional<QString> &text)
{
    if (!text || text->size() > maxRedirectLength)
        return std::nullopt;
    QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

bool BrowserCallback::deliver(const std::optional<QString> &text)
{
    const std::optional<QUrl> parsed = redirectURL(text);
    if (!parsed || !m_pending)
        return false;
    const QUrl &url = *parsed;
    const auto state = QueryItems::firstValue(url, QStringLiteral("state"));
    if (!state || *state != m_pending->state)
        return false;
    auto completion = m_pending->completion;
    m_pending.reset();
    if (m_options.activate)
        m_options.activate();
    completion.complete(url);
    return true;
}

bool BrowserCallback::receive(const std::optional<QString> &text)
{
    if (deliver(text))
        return true;
    // Another instance may hold the sign-in; each one compares the state, so a notification
    // that matches nowhere is simply dropped. The instance that delivers comes to the front.
    m_bus.post(notificationName(), text);
    return false;
}

QCoro::Task<bool> BrowserCallback::receiveAndFlush(std::optional<QString> text)
{
    const bool delivered = receive(text);
    if (!delivered)
        co_await m_bus.flush();
    co_return delivered;
}

void BrowserCallback::onNotification(const QString &name, const std::optional<QString> &object)
{
    // What arrives by notification is never forwarded again.
    if (name == notificationName())
        deliver(object);
}

void BrowserCallback::openInBrowser(const QUrl &url)
{
    if (m_options.openURL)
        m_options.openURL(url);
}

void BrowserCallback::closeSignInTab(const QString &needle)
{
    if (m_options.closeTabsContaining)
        m_options.closeTabsContaining(needle);
}

std::optional<QString> BrowserCallback::redirectArgument(const QStringList &arguments, const QString &scheme)
{
    if (scheme.isEmpty())
        return std::nullopt;
    const QString prefix = scheme + QLatin1Char(':');
    for (const QString &argument : arguments)
        if (argument.startsWith(prefix, Qt::CaseInsensitive))
            return argument;
    return std::nullopt;
}
