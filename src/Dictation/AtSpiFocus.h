#pragma once

#include "Dictation/DictationPorts.h"

#include <QDBusConnection>
#include <QString>

#include <optional>

// The focused element of another application, asked over the AT-SPI accessibility bus.
//
// The bus's address comes from the session bus (org.a11y.Bus); each call waits at most
// callTimeoutMs, so a hung application cannot hold the main thread for long. The application
// is the registry's child whose bus connection belongs to the process; its focused element is
// found by walking the shown part of its tree (at most maxVisited elements) for the focused
// state, as not every toolkit offers a search by state.
class AtSpiFocus
{
public:
    static constexpr int callTimeoutMs = 300;
    static constexpr int maxVisited = 1000;

    // The accessibility bus answers.
    bool busAnswers();
    // acceptsText for a focused element with a text role (text, entry, password text, combo
    // box, document text, terminal) or an editable one; rejectsText when the application
    // has no focused element or it takes no text; undetermined when the question had no answer.
    FocusVerdict focusAcceptsText(qint64 process);
    // Whether the character before the caret (or the selection's start) asks for a space.
    SpaceVerdict needsLeadingSpace(qint64 process);

private:
    struct Element
    {
        QString service;
        QString path;
    };
    enum class Found { element, none, unknown };

    std::optional<QDBusConnection> bus();
    std::optional<Element> application(QDBusConnection &bus, qint64 process);
    Found focusedElement(QDBusConnection &bus, qint64 process, Element *focused);
    static QDBusMessage call(QDBusConnection &bus, const Element &element, const QString &interface,
                             const QString &method, const QVariantList &arguments = {});
    static std::optional<QVariant> property(QDBusConnection &bus, const Element &element, const QString &interface,
                                            const QString &name);

    bool m_connected = false;
};
