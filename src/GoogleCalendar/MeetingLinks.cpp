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

namespace {

// The host and path of a link as they stand in its text: the authority follows "scheme://" and
// ends at the first "/", "?" or "#"; user information ends at its first "@" and a port follows
// the host's last ":" (as QUrl reads them). Empty without an authority.
struct Written
{
    QStringView host;
    QStringView path;
};

// The length of `text` before its first character of `stops`.
qsizetype before(QStringView text, QStringView stops)
{
    qsizetype i = 0;
    while (i < text.size() && !stops.contains(text[i]))
        ++i;
    return i;
}

bool isScheme(QStringView scheme)
{
    const auto letter = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (scheme.isEmpty() || !letter(scheme.front()))
        return false;
    return std::all_of(scheme.begin(), scheme.end(), [&](QChar c) {
        return letter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'.' || c == u'-';
    });
}

Written written(QStringView link)
{
    const qsizetype separator = link.indexOf(u"://");
    if (separator < 0 || !isScheme(link.left(separator)))
        return {};
    const QStringView rest = link.mid(separator + 3);
    const qsizetype authority = before(rest, u"/?#");
    QStringView host = rest.left(authority);
    QStringView path = rest.mid(authority);
    path = path.left(before(path, u"?#"));
    if (const qsizetype at = host.indexOf(u'@'); at >= 0)
        host = host.mid(at + 1);
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        host = close < 0 ? host : host.left(close + 1);
    } else if (const qsizetype colon = host.lastIndexOf(u':'); colon >= 0) {
        host = host.left(colon);
    }
    return {host, path};
}

}

std::optional<MeetingProvider> provider(const QString &link)
{
    const Written parts = written(link);
    const QString host = parts.host.toString().toLower();
    if (host.isEmpty())
        return std::nullopt;
    for (const ProviderRow &row : meetingProviders()) {
        const bool hostMatches = std::any_of(row.hosts.begin(), row.hosts.end(), [&](const QString &h) {
            return host == h || host.endsWith(QLatin1Char('.') + h);
        });
        if (!hostMatches)
            continue;
        if (row.pathPrefix.isEmpty() || parts.path.startsWith(row.pathPrefix))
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

std::optional<QString> findJoinLink(const std::optional<QString> &text)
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
        if (QUrl(link, QUrl::TolerantMode).isValid() && provider(link))
            return link;
    }
    return std::nullopt;
}

QUrl withAuthUser(const QString &link, const QString &email)
{
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid() || written(link).host != googleMeetHost)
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
