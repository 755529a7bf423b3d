#include "BrowserHost.h"

#include "BrowserHostAdaptor.h"
#include "Platform/DBusBrowserBridge.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcHost, "app.nuvek.browserhost")

BrowserHost::BrowserHost(QDBusConnection connection, BrowserKind browser, int inFd, int outFd, QString bridgeService,
                         QObject *parent)
    : QObject(parent)
    , m_connection(std::move(connection))
    , m_browser(browser)
    , m_in(inFd)
    , m_out(outFd)
    , m_bridgeService(std::move(bridgeService))
{
}

bool BrowserHost::start()
{
    if (!m_connection.isConnected()) {
        qCWarning(lcHost) << "no session bus";
        return false;
    }
    new BrowserHostAdaptor(this);
    if (!m_connection.registerObject(DBusBrowserBridge::hostObjectPath(), this)) {
        qCWarning(lcHost) << "cannot export the host object";
        return false;
    }
    m_watcher = new QDBusServiceWatcher(m_bridgeService, m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &owner) { bridgeOwnerChanged(owner); });
    const auto owner = m_connection.interface()->serviceOwner(m_bridgeService);
    if (owner.isValid())
        bridgeOwnerChanged(owner.value());

    m_notifier = new QSocketNotifier(m_in, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &BrowserHost::readInput);
    return true;
}

void BrowserHost::bridgeOwnerChanged(const QString &owner)
{
    m_bridgeOwner = owner;
    if (owner.isEmpty())
        return;
    auto call = QDBusMessage::createMethodCall(m_bridgeService, DBusBrowserBridge::objectPath(),
                                               QStringLiteral("app.nuvek.BrowserBridge"), QStringLiteral("Attach"));
    call << BrowserKinds::key(m_browser);
    call.setAutoStartService(false);
    m_connection.send(call);
}

void BrowserHost::readInput()
{
    char buffer[65536];
    const ssize_t n = ::read(m_in, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n <= 0) {
        if (m_reader.hasPartial())
            qCWarning(lcHost) << "input ended inside a message";
        m_notifier->setEnabled(false);
        m_done = true;
        Q_EMIT finished(0);
        return;
    }
    m_reader.append(QByteArray(buffer, n));
    while (auto body = m_reader.next())
        fromExtension(*body);
    if (m_reader.refused()) {
        qCWarning(lcHost) << "refused a message over" << BridgeMessages::maxMessageBytes << "bytes";
        m_notifier->setEnabled(false);
        m_done = true;
        Q_EMIT finished(2);
    }
}

std::optional<QString> BrowserHost::relayText(const QByteArray &body)
{
    const auto message = BridgeMessages::parseObject(body);
    if (!message || !BridgeMessages::isFromExtension(*message))
        return std::nullopt;
    return QString::fromUtf8(QJsonDocument(*message).toJson(QJsonDocument::Compact));
}

QByteArray BrowserHost::requestFrame(const QString &text)
{
    const auto request = BridgeMessages::parseObject(text.toUtf8());
    if (!request || !BridgeMessages::isRequest(*request))
        return {};
    return BridgeMessages::frame(QJsonDocument(*request).toJson(QJsonDocument::Compact));
}

void BrowserHost::fromExtension(const QByteArray &body)
{
    const std::optional<QString> text = relayText(body);
    if (!text) {
        qCWarning(lcHost) << "dropped a malformed message from the extension";
        return;
    }
    if (m_bridgeOwner.isEmpty())
        return; // the application does not run; it asks again when it attaches
    auto call = QDBusMessage::createMethodCall(m_bridgeService, DBusBrowserBridge::objectPath(),
                                               QStringLiteral("app.nuvek.BrowserBridge"), QStringLiteral("Deliver"));
    call << *text;
    call.setAutoStartService(false);
    m_connection.send(call);
}

void BrowserHost::Send(const QString &text)
{
    if (!calledFromDBus() || m_done)
        return;
    if (m_bridgeOwner.isEmpty() || message().service() != m_bridgeOwner) {
        qCWarning(lcHost) << "refused a request from a caller that is not the application";
        return;
    }
    const QByteArray frame = requestFrame(text);
    if (frame.isEmpty()) {
        qCWarning(lcHost) << "dropped a malformed request";
        return;
    }
    if (!writeAll(frame)) {
        m_done = true;
        Q_EMIT finished(0);
    }
}

bool BrowserHost::writeAll(const QByteArray &bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(m_out, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}
