#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Where the web site in front of a browser comes from. The activity monitor works without one:
// then every browser is recorded as an application.
struct SiteLookup
{
    // Whether the sites shown by this application (a desktop entry identifier) are recorded.
    std::function<bool(const QString &applicationId)> isSupportedBrowser;
    // The host of the browser's front tab, without a leading "www."; none when it cannot be
    // told (no permission, no window, a private window, a page without a host, an error).
    std::function<QCoro::Task<std::optional<QString>>(QString applicationId)> frontTabHost;
};
