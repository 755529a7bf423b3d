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

QList<qint64> partSizes()
{
    QList<qint64> sizes;
    for (const QString &part : QStringLiteral(NUVEK_MODEL_PART_SIZES).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 size = part.trimmed().toLongLong(&ok);
        if (!ok || size <= 0)
            return {};
        sizes.append(size);
    }
    return sizes;
}

}
