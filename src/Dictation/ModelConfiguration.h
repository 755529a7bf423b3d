#pragma once

#include <QString>
#include <QUrl>

// Where the speech model comes from, fixed when the program is built (CMake cache variables
// NUVEK_MODEL_BASE_URL and NUVEK_MODEL_SHA256). Both are empty by default: such a build cannot
// download the model and says so.
namespace ModelConfiguration {
QUrl downloadBase();
QString archiveDigest(); // 64 lower-case hex digits
}
