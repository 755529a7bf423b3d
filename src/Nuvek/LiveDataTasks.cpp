#include "Nuvek/LiveDataTasks.h"

#include "Domain/PreferencesService.h"
#include "Domain/SessionService.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QRegularExpression>

QCoro::Task<> watchFinishedSessions(SessionService &sessions, PreferencesService &preferences,
                                    std::function<void()> play)
{
    const QPointer<PreferencesService> settings(&preferences);
    AsyncStream<SessionRecord> finished = sessions.finishedSessions();
    while (co_await finished.next()) {
        if (!settings)
            co_return;
        if (settings->endSound() && play)
            play();
    }
}

void drainEndedTasks()
{
    if (!QCoreApplication::instance())
        return;
    // The streams' wake-ups only: they are queued calls on the application object. Every other
    // queued call waits for its own receiver, which is gone or going.
    QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
}

std::optional<QString> currentMeetCode(const QList<CalendarEvent> &events, const QDateTime &now,
                                       const QString &meetHost)
{
    static const QRegularExpression codePattern(QStringLiteral("[a-z]{3}-[a-z]{4}-[a-z]{3}"));
    for (const CalendarEvent &event : events) {
        if (event.isAllDay || !(event.start <= now && now < event.end) || !event.joinURL)
            continue;
        if (event.joinURL->host(QUrl::FullyEncoded) != meetHost)
            continue;
        const QRegularExpressionMatch match = codePattern.match(event.joinURL->path(QUrl::FullyEncoded));
        if (!match.hasMatch())
            return std::nullopt;
        return match.captured(0);
    }
    return std::nullopt;
}

std::optional<QString> meetingTitle(const QList<CalendarEvent> &events, const QString &code)
{
    // An empty code would be found in every link.
    if (code.isEmpty())
        return std::nullopt;
    for (const CalendarEvent &event : events) {
        if (event.joinURL && event.joinURL->toString(QUrl::FullyEncoded).contains(code))
            return event.title;
    }
    return std::nullopt;
}
