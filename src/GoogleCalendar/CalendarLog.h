#pragma once

#include <QLoggingCategory>

// "app.nuvek.calendar": written by the sync pass and by publishing only.
Q_DECLARE_LOGGING_CATEGORY(lcCalendar)
