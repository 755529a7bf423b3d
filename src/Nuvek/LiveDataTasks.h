#pragma once

#include "Domain/CalendarValues.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class PreferencesService;
class SessionService;

// The tasks that feed the notch's models from the services' streams, and the small calendar
// lookups the call service and the call activity are given. Each task runs on the main thread
// for the life of the process and ends when its stream ends.

// Plays the end sound (`play`) once for every session that finishes while the end-sound
// preference is on. Ends when the session service's stream ends or either object is gone.
QCoro::Task<> watchFinishedSessions(SessionService &sessions, PreferencesService &preferences,
                                    std::function<void()> play);

// Runs, at once, the wake-ups that ended streams have queued for waiting tasks (calls queued on
// the application object), so each task resumes, sees its end and returns, freeing its frame.
// Called at teardown after the services that own the streams are gone: a resumed task touches
// only its stream and the objects it holds through a QPointer, which are null by then. Without
// it a frame whose wake-up never runs (the event loop has stopped) stays suspended for good.
// Nothing else queued runs: no D-Bus delivery, no call queued for an object that is still there.
void drainEndedTasks();

// The freedesktop sound theme's event played when a session finishes.
inline constexpr const char *endSoundEvent = "complete";

// The Google Meet code of the meeting running at `now`: the first event of `events` (in their
// order) that is not all-day, runs at `now` (start ≤ now < end) and has a join link on exactly
// `meetHost`; the code is the first "xxx-xxxx-xxx" (lower-case letters) in that link's path.
// None without such an event, or when its path holds no code.
std::optional<QString> currentMeetCode(const QList<CalendarEvent> &events, const QDateTime &now,
                                       const QString &meetHost);

// The title of the first event of `events` whose join link contains `code` anywhere, at any
// time; none when none does, or for an empty code.
std::optional<QString> meetingTitle(const QList<CalendarEvent> &events, const QString &code);
