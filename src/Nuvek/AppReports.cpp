// The delegate's reports: crash capture, the report client with the crash records of earlier
// runs, and the feedback window with its send.
#include "Nuvek/AppDelegate.h"

#include "GoogleCalendar/GoogleCalendarService.h"
#include "Nuvek/CrashCapture.h"
#include "Nuvek/CrashReports.h"
#include "Nuvek/Diagnostics.h"
#include "Nuvek/ReportClient.h"
#include "SettingsFeature/FeedbackWindowController.h"
#include "SettingsFeature/ProductInfo.h"

void AppDelegate::installCrashCapture()
{
    if (!m_environment.captureCrashes)
        return;
    CrashCapture::install(dataFolder, ProductInfo::version());
    stepDone("crashCapture");
}

void AppDelegate::makeReports()
{
    reportClient = std::make_unique<ReportClient>(ReportClient::configuredServer(), *m_networkAccess, m_clock,
                                                  *m_secrets);
    crashReports = std::make_unique<CrashReports>(*reportClient);
    // The records are handed over one after another in the background; the launch goes on.
    crashReports->send(CrashCapture::pendingRecords(dataFolder));
    stepDone("reports");
}

void AppDelegate::makeFeedbackWindow()
{
    feedback = std::make_unique<FeedbackWindowController>(
        [this](FeedbackKind kind, QString text, bool includeDiagnostics) {
            return sendFeedback(kind, std::move(text), includeDiagnostics);
        },
        *m_frontWindow, m_clock);
    stepDone("feedback");
}

QCoro::Task<Result<QString>> AppDelegate::sendFeedback(FeedbackKind kind, QString text, bool includeDiagnostics)
{
    return ::sendFeedback(*reportClient, *calendar, kind, std::move(text), includeDiagnostics,
                          includeDiagnostics ? permissionLines() : QStringList());
}

QString AppDelegate::diagnosticsText() const
{
    return ::diagnosticsText(*calendar, permissionLines());
}
