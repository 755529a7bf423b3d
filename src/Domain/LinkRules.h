#pragma once

#include <QString>
#include <QUrl>

// Which links from calendar data may be handed to the desktop's URL opener. Calendar titles,
// locations, notes and join links come from whoever sends an invitation, so a link with any
// other scheme (file:, javascript:, a custom handler…) is never opened. Callers check again at
// the moment of opening, not only when they decode or detect the link.
namespace LinkRules {

// A meeting's join link: https or http with a host.
inline bool isJoinLink(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty();
}

// A link found in an event's text: a join link's schemes, or mailto with an address.
inline bool isTextLink(const QUrl &url)
{
    if (isJoinLink(url))
        return true;
    return url.isValid() && url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) == 0
        && !url.path().isEmpty();
}

} // namespace LinkRules
