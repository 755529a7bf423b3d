#pragma once

#include <QString>

namespace AppPaths {
// The application's own folder in $XDG_DATA_HOME ("<data>/Nuvek"), created with owner-only
// permissions when missing. Empty when it cannot be created.
QString dataFolder();
// The bundle name and identifier the application uses for its folders, keys and bus names.
inline constexpr const char *bundleName = "Nuvek";
inline constexpr const char *bundleID = "app.nuvek.Nuvek";
}
