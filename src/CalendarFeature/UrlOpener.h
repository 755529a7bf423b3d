#pragma once

#include <QUrl>

#include <functional>

// Hands a URL to the desktop's default handler (production: ChildProcess::openUrl); returns
// whether the desktop took it. The calendar views check every URL against LinkRules right before
// they call it.
using UrlOpener = std::function<bool(const QUrl &)>;
