#pragma once

#include "SessionStore/StoreError.h"

#include <QLoggingCategory>

// "app.nuvek.store": the local store, and the application's report of a store it cannot open.
Q_DECLARE_LOGGING_CATEGORY(lcStore)

// Logs a save that failed; the changes it would have written stay pending in the context.
void logSaveFailure(const StoreError &error);
