#include "Nuvek/Diagnostics.h"

#include "Domain/CalendarService.h"
#include "Nuvek/ReportClient.h"
#include "Nuvek/ReportsLog.h"
#include "SettingsFeature/ProductInfo.h"

#include <QFile>
#include <QLocale>
#include <QStringList>
#include <QSysInfo>

#ifndef NUVEK_BUILD_NUMBER
#define NUVEK_BUILD_NUMBER ""
#endif

namespace {

QString orQuestionMark(const QString &value)
{
    return value.isEmpty() ? QStringLiteral("?") : value;
}

} // namespace

namespace Diagnostics {

QString buildNumber()
{
    return QStringLiteral(NUVEK_BUILD_NUMBER);
}

QString machineModel(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.read(256);
    if (const qsizetype zero = bytes.indexOf('\0'); zero >= 0)
        bytes.truncate(zero);
    if (const qsizetype lineEnd = bytes.indexOf('\n'); lineEnd >= 0)
        bytes.truncate(lineEnd);
    return QString::fromUtf8(bytes).trimmed();
}

} // namespace Diagnostics

QStringList permissionLines(std::optional<bool> bluetooth,
                            const QList<QPair<QString, std::optional<bool>>> &browsers)
{
    const auto state = [](std::optional<bool> allowed) {
        if (!allowed)
            return QStringLiteral("not asked");
        return *allowed ? QStringLiteral("allowed") : QStringLiteral("denied");
    };
    QStringList lines{QStringLiteral("Bluetooth: ") + state(bluetooth)};
    for (const auto &[name, allowed] : browsers)
        lines << name + QStringLiteral(": ") + state(allowed);
    return lines;
}

QString diagnosticsText(const CalendarService &calendar, const QStringList &permissions)
{
    const QList<CalendarAccount> accounts = calendar.accounts();
    const auto needSignIn = std::count_if(accounts.begin(), accounts.end(),
                                          [](const CalendarAccount &a) { return a.needsSignIn; });
    QStringList lines{
        QStringLiteral("App: %1 (%2)").arg(orQuestionMark(ProductInfo::version()), orQuestionMark(Diagnostics::buildNumber())),
        // Qt reads PRETTY_NAME from /etc/os-release (or /usr/lib/os-release).
        QStringLiteral("OS: ") + QSysInfo::prettyProductName(),
        QStringLiteral("Machine: ") + Diagnostics::machineModel(),
        QStringLiteral("Language: ") + QLocale().name(),
        QStringLiteral("Calendar accounts: %1 (%2 need sign-in)").arg(accounts.size()).arg(needSignIn),
    };
    lines += permissions;
    return lines.join(QLatin1Char('\n'));
}

QCoro::Task<Result<QString>> sendFeedback(ReportClient &client, const CalendarService &calendar, FeedbackKind kind,
                                          QString text, bool includeDiagnostics, QStringList permissions)
{
    std::optional<QString> diagnostics;
    if (includeDiagnostics)
        diagnostics = diagnosticsText(calendar, permissions);
    Result<QString> result = co_await client.sendFeedback(rawValue(kind).toLower(), std::move(text), std::move(diagnostics));
    if (!result)
        qCWarning(lcReports, "Feedback not sent: %s", qUtf8Printable(result.error()));
    co_return result;
}
