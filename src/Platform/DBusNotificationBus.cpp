#include "Platform/DBusNotificationBus.h"

#include "Platform/DBusFlush.h"
#include "Platform/DBusPeerCheck.h"

#include <QDBusMessage>
#include <QLoggingCategory>
#include <QDBusPendingCall>
#include <QPointer>
#include <QStringView>

#include <QCoro/QCoroDBus>

#include <algorithm>
#include <utility>

Q_LOGGING_CATEGORY(lcNotifications, "app.nuvek.notifications")

namespace {

// One element of a D-Bus interface or member name: [A-Za-z_][A-Za-z0-9_]*.
bool isNameElement(QStringView element)
{
    if (element.isEmpty() || (element.front() >= u'0' && element.front() <= u'9'))
        return false;
    return std::all_of(element.begin(), element.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
    });
}

// A notification name maps onto a D-Bus interface name and a member name, so it follows
// their rules: at least two elements of interface, then the member.
bool splitName(const QString &name, QString *interface, QString *member)
{
    if (name.size() > 255)
        return false;
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    const QStringView head = QStringView(name).first(dot);
    const QStringView tail = QStringView(name).sliced(dot + 1);
    if (!head.contains(u'.') || !isNameElement(tail))
        return false;
    for (const QStringView element : head.tokenize(u'.')) {
        if (!isNameElement(element))
            return false;
    }
    *interface = head.toString();
    *member = tail.toString();
    return true;
}

}

DBusNotificationBus::DBusNotificationBus(QDBusConnection connection, QString path, QObject *parent)
    : NotificationBus(parent)
    , m_connection(std::move(connection))
    , m_path(std::move(path))
{
}

DBusNotificationBus::~DBusNotificationBus() = default;

bool DBusNotificationBus::post(const QString &name, const std::optional<QString> &object)
{
    QString interface, member;
    if (!splitName(name, &interface, &member) || !m_connection.isConnected())
        return false;
    QDBusMessage signal = QDBusMessage::createSignal(m_path, interface, member);
    QStringList argument;
    if (object)
        argument << *object;
    signal << argument;
    return m_connection.send(signal);
}

bool DBusNotificationBus::observe(const QString &name)
{
    return connectName(name);
}

bool DBusNotificationBus::observeFromThisProgram(const QString &name)
{
    if (!connectName(name))
        return false;
    if (!m_watch) {
        m_watch = DBusPeerWatch::shared(m_connection);
        connect(m_watch.get(), &DBusPeerWatch::settled, this, &DBusNotificationBus::senderChecked);
        connect(m_watch.get(), &DBusPeerWatch::left, this, &DBusNotificationBus::senderLeft);
    }
    m_fromThisProgram.insert(name);
    return true;
}

bool DBusNotificationBus::connectName(const QString &name)
{
    QString interface, member;
    if (!splitName(name, &interface, &member) || !m_connection.isConnected())
        return false;
    if (m_observed.contains(name))
        return true;
    const bool ok = m_connection.connect(QString(), m_path, interface, member, this,
                                         SLOT(onSignal(QDBusMessage)));
    if (ok)
        m_observed.insert(name);
    return ok;
}

QCoro::Task<> DBusNotificationBus::flush()
{
    const QPointer<DBusNotificationBus> self(this);
    co_await flushDBusConnection(m_connection);
    // The bus has answered, so the connections it announced before are with the watch.
    if (self && self->m_watch)
        co_await self->m_watch->caughtUp();
}

void DBusNotificationBus::onSignal(const QDBusMessage &message)
{
    const QString name = message.interface() + QLatin1Char('.') + message.member();
    if (!m_observed.contains(name))
        return;
    std::optional<QString> object;
    const QVariantList args = message.arguments();
    if (args.size() == 1 && args.first().metaType() == QMetaType::fromType<QStringList>()) {
        const QStringList list = args.first().toStringList();
        if (list.size() == 1 && list.first().size() <= maxObjectLength)
            object = list.first();
    }
    if (m_fromThisProgram.isEmpty()) {
        Q_EMIT received(name, object);
        return;
    }
    Sender &sender = lookUp(message.service());
    if (!m_fromThisProgram.contains(name)) {
        Q_EMIT received(name, object);
        return;
    }
    switch (sender.verdict) {
    case Verdict::pending:
        sender.waiting.append({name, object});
        break;
    case Verdict::thisProgram:
        Q_EMIT received(name, object);
        break;
    case Verdict::otherProgram:
        qCWarning(lcNotifications) << "ignored" << name << "from a process that is not this program";
        break;
    }
}

DBusNotificationBus::Sender &DBusNotificationBus::lookUp(const QString &sender)
{
    auto found = m_senders.find(sender);
    if (found != m_senders.end())
        return *found;
    // Senders come and go with the settings windows of a day; forget the settled ones now and
    // then rather than keep every connection ever seen. One forgotten is simply asked again.
    if (m_senders.size() >= 256)
        m_senders.removeIf([](const auto &entry) { return entry.value().verdict != Verdict::pending; });
    Sender &entry = m_senders[sender];
    if (sender == m_connection.baseService())
        entry.verdict = Verdict::thisProgram;
    else if (m_watch)
        m_watch->ask(sender); // nothing more when it is settled or under way already
    return entry;
}

void DBusNotificationBus::senderChecked(const QString &sender, bool thisProgram)
{
    // The first verdict holds: a later one may come from a question asked after the sender left.
    Sender &entry = m_senders[sender];
    if (entry.verdict != Verdict::pending)
        return;
    entry.verdict = thisProgram ? Verdict::thisProgram : Verdict::otherProgram;
    const auto waiting = std::exchange(entry.waiting, {});
    const bool left = entry.left;
    if (left)
        m_senders.remove(sender);
    for (const auto &[name, object] : waiting) {
        if (thisProgram)
            Q_EMIT received(name, object);
        else
            qCWarning(lcNotifications) << "ignored" << name << "from a process that is not this program";
    }
}

void DBusNotificationBus::senderLeft(const QString &sender)
{
    auto found = m_senders.find(sender);
    if (found == m_senders.end())
        return;
    if (found->verdict == Verdict::pending)
        found->left = true;
    else
        m_senders.erase(found);
}
