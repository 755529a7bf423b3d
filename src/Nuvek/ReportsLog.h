#pragma once

#include <QLoggingCategory>

// Feedback and crash reports: what was sent or dropped, never the text or the token.
Q_DECLARE_LOGGING_CATEGORY(lcReports)
