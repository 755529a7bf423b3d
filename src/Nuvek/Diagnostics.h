#pragma once

#include "Domain/Result.h"
#include "SettingsFeature/FeedbackView.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

#include <QCoro/QCoroTask>

class CalendarService;
class ReportClient;

// The diagnostics the user may attach to feedback: lines joined by line feeds, without a final
// one, in this order:
//
//   App: 0.1.0 (<build>)                    the version and build number; "?" for a missing one
//   OS: Debian GNU/Linux 12 (bookworm)      PRETTY_NAME of os-release
//   Machine: <model>                        the DMI product name; empty when unknown
//   Language: en_US                         the locale's name
//   Calendar accounts: 2 (1 need sign-in)
//   Bluetooth: allowed                      then the permission lines, when given
//   Google Chrome: not asked
QString diagnosticsText(const CalendarService &calendar, const QStringList &permissions = {});

// The permission lines: "Bluetooth: " and the state, then one line per installed browser (its
// display name, ": " and the state), in the given order; states are "allowed", "denied" and
// "not asked" (none).
QStringList permissionLines(std::optional<bool> bluetooth,
                            const QList<QPair<QString, std::optional<bool>>> &browsers);

namespace Diagnostics {
// The build number this build was configured with (CMake's NUVEK_BUILD_NUMBER), possibly empty.
QString buildNumber();
// The first line of the file at `path` (a DMI attribute), up to the first zero byte, decoded
// as UTF-8 with invalid bytes replaced and trimmed; empty when it cannot be read.
QString machineModel(const QString &path = QStringLiteral("/sys/class/dmi/id/product_name"));
}

// The feedback window's send operation: the kind's label in lower case ("problem", "idea",
// "question"), the text as the window passes it, and the diagnostics text only when the user
// attaches it. Feedback carries no reply-to address. The client must outlive the send; the
// calendar service is read before the send starts.
QCoro::Task<Result<QString>> sendFeedback(ReportClient &client, const CalendarService &calendar, FeedbackKind kind,
                                          QString text, bool includeDiagnostics, QStringList permissions = {});
