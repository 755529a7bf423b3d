#include "Dictation/AtSpiFocus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

const QString busName = QStringLiteral("nuvek-dictation-a11y");
const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// AT-SPI's role and state numbers (atspi-constants.h).
constexpr quint32 roleComboBox = 11, rolePasswordText = 40, roleTerminal = 60, roleText = 61, roleEntry = 79,
                  roleDocumentText = 94;
constexpr int stateEditable = 7, stateFocused = 12, stateShowing = 25;

bool hasState(const QDBusMessage &reply, int state)
{
    const auto words = qdbus_cast<QList<quint32>>(reply.arguments().value(0));
    const int word = state / 32;
    return word < words.size() && (words.at(word) & (1u << (state % 32)));
}

QList<std::pair<QString, QString>> references(const QDBusMessage &reply)
{
    QList<std::pair<QString, QString>> found;
    const QDBusArgument argument = reply.arguments().value(0).value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString service;
        QDBusObjectPath path;
        argument.beginStructure();
        argument >> service >> path;
        argument.endStructure();
        found.append({service, path.path()});
    }
    argument.endArray();
    return found;
}

bool answered(const QDBusMessage &reply)
{
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace

std::optional<QDBusConnection> AtSpiFocus::bus()
{
    if (m_connected) {
        QDBusConnection existing(busName);
        if (existing.isConnected())
            return existing;
        QDBusConnection::disconnectFromBus(busName);
        m_connected = false;
    }
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, callTimeoutMs);
    const QString address = answered(reply) ? reply.arguments().value(0).toString() : QString();
    if (address.isEmpty())
        return std::nullopt;
    QDBusConnection connection = QDBusConnection::connectToBus(address, busName);
    if (!connection.isConnected()) {
        QDBusConnection::disconnectFromBus(busName);
        return std::nullopt;
    }
    m_connected = true;
    return connection;
}

bool AtSpiFocus::busAnswers()
{
    auto connection = bus();
    if (!connection)
        return false;
    const QDBusMessage ping = connection->call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
        QDBus::Block, callTimeoutMs);
    return answered(ping);
}

QDBusMessage AtSpiFocus::call(QDBusConnection &bus, const Element &element, const QString &interface,
                              const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(element.service, element.path, interface, method);
    message.setArguments(arguments);
    return bus.call(message, QDBus::Block, callTimeoutMs);
}

std::optional<QVariant> AtSpiFocus::property(QDBusConnection &bus, const Element &element, const QString &interface,
                                             const QString &name)
{
    const QDBusMessage reply = call(bus, element, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {interface, name});
    if (!answered(reply))
        return std::nullopt;
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

std::optional<AtSpiFocus::Element> AtSpiFocus::application(QDBusConnection &bus, qint64 process)
{
    const QDBusMessage children = call(bus, {QStringLiteral("org.a11y.atspi.Registry"), rootPath},
                                       accessibleInterface, QStringLiteral("GetChildren"));
    if (!answered(children))
        return std::nullopt;
    for (const auto &[service, path] : references(children)) {
        const QDBusMessage pid = call(bus, {QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus")},
                                      QStringLiteral("org.freedesktop.DBus"),
                                      QStringLiteral("GetConnectionUnixProcessID"), {service});
        if (answered(pid) && pid.arguments().value(0).toLongLong() == process)
            return Element{service, path};
    }
    return std::nullopt;
}

AtSpiFocus::Found AtSpiFocus::focusedElement(QDBusConnection &bus, qint64 process, Element *focused)
{
    const auto app = application(bus, process);
    if (!app)
        return Found::unknown; // not on the accessibility bus: nothing can be told
    QList<Element> queue{*app};
    int visited = 0;
    while (!queue.isEmpty()) {
        const Element element = queue.takeFirst();
        const QDBusMessage children = call(bus, element, accessibleInterface, QStringLiteral("GetChildren"));
        if (!answered(children))
            return Found::unknown;
        for (const auto &[service, path] : references(children)) {
            if (++visited > maxVisited)
                return Found::unknown;
            const Element child{service, path};
            const QDBusMessage state = call(bus, child, accessibleInterface, QStringLiteral("GetState"));
            if (!answered(state))
                continue; // gone meanwhile
            if (hasState(state, stateFocused)) {
                *focused = child;
                return Found::element;
            }
            if (hasState(state, stateShowing))
                queue.append(child);
        }
    }
    return Found::none;
}

FocusVerdict AtSpiFocus::focusAcceptsText(qint64 process)
{
    auto connection = bus();
    if (!connection)
        return FocusVerdict::undetermined;
    Element focused;
    switch (focusedElement(*connection, process, &focused)) {
    case Found::unknown:
        return FocusVerdict::undetermined;
    case Found::none:
        return FocusVerdict::rejectsText;
    case Found::element:
        break;
    }
    const QDBusMessage role = call(*connection, focused, accessibleInterface, QStringLiteral("GetRole"));
    if (answered(role)) {
        switch (role.arguments().value(0).toUInt()) {
        case roleText:
        case roleEntry:
        case rolePasswordText:
        case roleComboBox:
        case roleDocumentText:
        case roleTerminal:
            return FocusVerdict::acceptsText;
        default:
            break;
        }
    }
    const QDBusMessage state = call(*connection, focused, accessibleInterface, QStringLiteral("GetState"));
    return answered(state) && hasState(state, stateEditable) ? FocusVerdict::acceptsText : FocusVerdict::rejectsText;
}

SpaceVerdict AtSpiFocus::needsLeadingSpace(qint64 process)
{
    auto connection = bus();
    if (!connection)
        return SpaceVerdict::undetermined;
    Element focused;
    if (focusedElement(*connection, process, &focused) != Found::element)
        return SpaceVerdict::undetermined;

    // Where the inserted text will start: the selection's start, else the caret.
    int location = -1;
    const QDBusMessage selections = call(*connection, focused, textInterface, QStringLiteral("GetNSelections"));
    if (!answered(selections))
        return SpaceVerdict::undetermined;
    if (selections.arguments().value(0).toInt() > 0) {
        const QDBusMessage selection = call(*connection, focused, textInterface, QStringLiteral("GetSelection"), {0});
        if (!answered(selection) || selection.arguments().size() < 2)
            return SpaceVerdict::undetermined;
        location = std::min(selection.arguments().at(0).toInt(), selection.arguments().at(1).toInt());
    } else {
        const auto caret = property(*connection, focused, textInterface, QStringLiteral("CaretOffset"));
        if (!caret)
            return SpaceVerdict::undetermined;
        location = caret->toInt();
    }
    if (location < 0)
        return SpaceVerdict::undetermined;

    if (location == 0) {
        // At the start of a field that already holds text nothing can be told.
        const auto count = property(*connection, focused, textInterface, QStringLiteral("CharacterCount"));
        bool isNumber = false;
        const int characters = count ? count->toInt(&isNumber) : 0;
        return isNumber && characters > 0 ? SpaceVerdict::undetermined : SpaceVerdict::noSpace;
    }
    const QDBusMessage before =
        call(*connection, focused, textInterface, QStringLiteral("GetText"), {location - 1, location});
    if (!answered(before))
        return SpaceVerdict::undetermined;
    const QString character = before.arguments().value(0).toString();
    if (character.isEmpty())
        return SpaceVerdict::undetermined;
    return character.at(0).isSpace() ? SpaceVerdict::noSpace : SpaceVerdict::space;
}
