#include "Dictation/ModelConfiguration.h"

namespace ModelConfiguration {

QUrl downloadBase()
{
    return QUrl(QStringLiteral(NUVEK_MODEL_BASE_URL));
}

QString archiveDigest()
{
    return QStringLiteral(NUVEK_MODEL_SHA256).toLower();
}

}
