#include "GoogleCalendar/MeetingLinks.h"

#include "GoogleCalendar/QueryItems.h"

#include <QRegularExpression>

namespace MeetingLinks {

const QList<ProviderRow> &meetingProviders()
{
    static const QList<ProviderRow> rows{
        {{QStringLiteral("meet.google.com")}, {}, {"Google Meet", "video.fill", "#00AC47"}},
        {{QStringLiteral("zoom.us")}, {}, {"Zoom", "video.fill", "#2D8CFF"}},
        {{QStringLiteral("teams.microsoft.com"), QStringLiteral("teams.live.com")}, {}, {"Microsoft Teams", "video.fill", "#5B5FC7"}},
        {{QStringLiteral("webex.com")}, {}, {"Webex", "video.fill", "#07C160"}},
        {{QStringLiteral("app.slack.com")}, QStringLiteral("/huddle"), {"Slack huddle", "headphones", "#4A154B"}},
        {{QStringLiteral("whereby.com")}, {}, {"Whereby", "video.fill", "#6E4CF3"}},
    };
    return rows;
}

MeetingProvider defaultProvider()
{
    return {QStringLiteral("Video call"), QStringLiteral("video.fill"), QStringLiteral("#FF9F0A")};
}

std::optional<MeetingProvider> provider(const QUrl &url)
{
    const QString host = url.host(QUrl::FullyEncoded).toLower();
    if (host.isEmpty())
        return std::nullopt;
    const QString path = url.path(QUrl::FullyEncoded);
    for (const ProviderRow &row : meetingProviders()) {
        const bool hostMatches = std::any_of(row.hosts.begin(), row.hosts.end(), [&](const QString &h) {
            return host == h || host.endsWith(QLatin1Char('.') + h);
        });
        if (!hostMatches)
            continue;
        if (row.pathPrefix.isEmpty() || path.startsWith(row.pathPrefix))
            return row.provider;
    }
    return std::nullopt;
}

namespace {

// Links as a link detector finds them in free text: web addresses with their scheme, and bare
// host names with an optional path (read as http, the way detectors complete them). A host
// right after "@" is part of an e-mail address, not a link. Letters and white space are
// Unicode's: a no-break space ends a link, and an address glued to "é" is no link.
const QRegularExpression &linkPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<![\w@.+-])(?:([A-Za-z][A-Za-z0-9+.-]*)://[^\s<>"'`]+|)"
                       R"((?:[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?\.)+[A-Za-z]{2,}(?::[0-9]+)?(?:[/?#][^\s<>"'`]*)?))"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QString trimTrailingPunctuation(QString link)
{
    static const QString trailing = QStringLiteral(".,;:!?)]}'\"");
    while (!link.isEmpty() && trailing.contains(link.back()))
        link.chop(1);
    return link;
}

}

std::optional<QUrl> findJoinLink(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    auto matches = linkPattern().globalMatch(*text);
    while (matches.hasNext()) {
        const auto match = matches.next();
        QString link = trimTrailingPunctuation(match.captured(0));
        const QString scheme = match.captured(1).toLower();
        if (scheme.isEmpty())
            link.prepend(QStringLiteral("http://"));
        else if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
            continue;
        const QUrl url(link, QUrl::TolerantMode);
        if (url.isValid() && provider(url))
            return url;
    }
    return std::nullopt;
}

QUrl withAuthUser(const QString &link, const QString &email)
{
    const QUrl url(link, QUrl::TolerantMode);
    // Host names are case-insensitive: "Meet.Google.com" is the same host.
    if (!url.isValid() || url.host(QUrl::FullyEncoded).toLower() != googleMeetHost)
        return url;
    QStringList kept;
    if (url.hasQuery()) {
        for (const QString &part : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
            const QString name = QUrl::fromPercentEncoding(part.section(QLatin1Char('='), 0, 0).toUtf8());
            if (name != QLatin1String("authuser"))
                kept << part;
        }
    }
    kept << QStringLiteral("authuser=") + QString::fromLatin1(QUrl::toPercentEncoding(email, "@"));
    QUrl rebuilt = url;
    rebuilt.setQuery(kept.join(QLatin1Char('&')), QUrl::StrictMode);
    return rebuilt.isValid() ? rebuilt : url;
}

}
