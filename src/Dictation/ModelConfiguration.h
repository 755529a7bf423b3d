#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// Where the speech model comes from and what it is, fixed when the program is built (CMake cache
// variables NUVEK_MODEL_BASE_URL, NUVEK_MODEL_SHA256 and NUVEK_MODEL_PART_SIZES). All are empty
// by default: such a build cannot download the model and says so.
namespace ModelConfiguration {
QUrl downloadBase();
QString archiveDigest(); // 64 lower-case hex digits
QList<qint64> partSizes(); // the byte sizes of the archive's parts, in order; empty when not set
}
