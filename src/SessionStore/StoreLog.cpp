#include "SessionStore/StoreLog.h"

Q_LOGGING_CATEGORY(lcStore, "app.nuvek.store")

void logSaveFailure(const StoreError &error)
{
    qCCritical(lcStore, "save failed: %s", qUtf8Printable(error.message));
}
