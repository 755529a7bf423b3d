#include "Nuvek/ReportsLog.h"

Q_LOGGING_CATEGORY(lcReports, "app.nuvek.reports")
