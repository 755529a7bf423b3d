#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

// What a new work session starts from. Absent or blank name means the default name.
struct SessionDraft
{
    std::optional<QString> name;
    std::optional<QString> input;
    std::optional<QUuid> todoID;
    std::optional<double> plannedDuration; // seconds; absent for an open-ended stopwatch
};

// One work session, running (no end) or finished. Paused while pausedAt is present.
struct SessionRecord
{
    QUuid id;
    QString name;
    std::optional<QString> input;
    std::optional<QString> output;
    std::optional<QUuid> todoID;
    std::optional<double> plannedDuration;
    QDateTime start;
    std::optional<QDateTime> end;
    double pausedTotal = 0;
    std::optional<QDateTime> pausedAt;

    bool operator==(const SessionRecord &) const = default;

    // Worked seconds at `now`: (end, else pausedAt, else now) − start − pausedTotal, never below 0.
    double elapsed(const QDateTime &now) const;
    // Seconds left of the plan at `now`, never below 0; absent without a plan.
    std::optional<double> remaining(const QDateTime &now) const;
    // Done fraction of the plan in 0…1; absent unless the plan is above 0.
    std::optional<double> progress(const QDateTime &now) const;
};
size_t qHash(const SessionRecord &r, size_t seed = 0);

// The session service's state: idle, or running with its record (paused or not).
struct SessionIdle
{
    bool operator==(const SessionIdle &) const = default;
};
struct SessionRunning
{
    SessionRecord record;
    bool operator==(const SessionRunning &) const = default;
};
using SessionState = std::variant<SessionIdle, SessionRunning>;

inline const SessionRecord *runningRecord(const SessionState &state)
{
    const auto *running = std::get_if<SessionRunning>(&state);
    return running ? &running->record : nullptr;
}

namespace SessionNaming {
// "Session HH:mm" in the machine's current time zone, whatever the locale.
QString defaultName(const QDateTime &date);
}

struct TodoItem
{
    QUuid id;
    QString title;
    bool isDone = false;
    QDateTime createdAt;

    bool operator==(const TodoItem &) const = default;
};
size_t qHash(const TodoItem &t, size_t seed = 0);
