#pragma once

#include "Domain/CalendarValues.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The video-call services the application recognises, and the links that lead to them.
// Pure functions without state.
namespace MeetingLinks {

struct ProviderRow
{
    QStringList hosts;  // lower case, no leading dot; subdomains match too
    QString pathPrefix; // empty: any path
    MeetingProvider provider;
};

// The six rows, in matching order.
const QList<ProviderRow> &meetingProviders();
// For a join link that matches no row: "Video call".
MeetingProvider defaultProvider();

// Links are taken as written: a host is compared as it stands in the link, percent-encoding
// kept, so "https://zo%6Fm.us/j/1" names no provider although it leads to the same place.

// The provider of the first row whose host (or a subdomain of it) and path prefix match. The
// host as written is compared in lower case, the path as written and case-sensitively.
std::optional<MeetingProvider> provider(const QString &link);

// The first web link (http or https) in the text that belongs to a recognised provider, as
// written there; a bare host name gains "http://" in front. Links of other sites, and links of
// any other scheme, are never returned.
std::optional<QString> findJoinLink(const std::optional<QString> &text);

// The link, with "authuser" set to the account's e-mail address when its host as written is
// exactly the Google Meet host (not a subdomain, not another letter case), so the meeting opens
// in that Google account; any other link unchanged.
QUrl withAuthUser(const QString &link, const QString &email);

// The Google Meet web host.
inline const QString googleMeetHost = QStringLiteral("meet.google.com");

}
