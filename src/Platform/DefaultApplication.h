#pragma once

#include <QString>

#include <optional>

// The application the desktop opens addresses of a scheme with ("https": the default browser),
// found as the desktop's own programs find it: through GIO, whose lookup is the freedesktop
// one (the desktop-specific and plain mimeapps.list files of the user's and the system's config
// and data folders, their Default Applications, Added and Removed Associations, then the
// mimeinfo.cache files), skipping an entry whose desktop file is not installed or whose program
// is not found.
//
// libgio is loaded on the first call, not with the program. GIO keeps what it read and watches
// those folders itself, so each call answers what the files say then without reading them all
// again; the XDG variables are read once per process, at the first call. Main thread only.
namespace DefaultApplication {

struct Handler
{
    QString desktopId; // "chromium.desktop"
    QString program;   // what its Exec line starts: "chromium", "/usr/bin/chromium"
    bool operator==(const Handler &) const = default;
};

// None when no installed application handles the scheme, or when GIO cannot be loaded (logged
// once).
std::optional<Handler> forScheme(const QString &scheme);

}
