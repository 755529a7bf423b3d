#include "HomeFeature/ScreenTimeTypes.h"

#include "Domain/TimeMath.h"

#include <algorithm>

QString rawValue(ScreenTimeTab tab)
{
    return tab == ScreenTimeTab::day ? QStringLiteral("Day") : QStringLiteral("Week");
}

std::optional<ScreenTimeTab> screenTimeTabFromRaw(const QString &raw)
{
    for (ScreenTimeTab tab : allScreenTimeTabs)
        if (rawValue(tab) == raw)
            return tab;
    return std::nullopt;
}

size_t qHash(ScreenTimeTab tab, size_t seed)
{
    return qHash(rawValue(tab), seed);
}

namespace ScreenTime {

double totalSeconds(const QList<ActivityInterval> &list)
{
    double sum = 0;
    for (const ActivityInterval &a : list)
        sum += TimeMath::secondsBetween(a.start, a.end);
    return sum;
}

double sessionSeconds(const QList<ActivityInterval> &list)
{
    double sum = 0;
    for (const ActivityInterval &a : list)
        if (a.sessionID)
            sum += TimeMath::secondsBetween(a.start, a.end);
    return sum;
}

QString durationText(double seconds)
{
    // Sums of stored intervals are finite; anything else reads as no time rather than as an
    // undefined conversion.
    if (!std::isfinite(seconds) || seconds < 60)
        return QStringLiteral("<1m");
    const qint64 s = qint64(std::min(seconds, 1e15));
    const qint64 m = s / 60;
    if (s <= 3599)
        return QStringLiteral("%1m").arg(m);
    return QStringLiteral("%1h %2m").arg(m / 60).arg(m % 60);
}

AppRows appRows(const QList<ActivityInterval> &scoped)
{
    QList<AppRow> rows;
    QHash<QString, qsizetype> index;
    for (const ActivityInterval &a : scoped) {
        auto it = index.find(a.key);
        if (it == index.end()) {
            it = index.insert(a.key, rows.size());
            rows.append(AppRow{a.key, a.label, 0, 0});
        }
        const double length = TimeMath::secondsBetween(a.start, a.end);
        AppRow &row = rows[*it];
        row.seconds += length;
        if (a.sessionID)
            row.session += length;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const AppRow &a, const AppRow &b) { return a.seconds > b.seconds; });

    qsizetype shown = 0;
    while (shown < rows.size() && rows[shown].seconds >= 60)
        ++shown;
    // Five rows fit only when they are all there is; otherwise four leave room for "Other".
    if (shown >= 5 && (shown >= 6 || shown < rows.size()))
        shown = 4;

    AppRows result;
    result.rows = rows.mid(0, shown);
    if (shown < rows.size()) {
        AppRow other{QStringLiteral("other"), QStringLiteral("Other"), 0, 0};
        for (qsizetype i = shown; i < rows.size(); ++i) {
            other.seconds += rows[i].seconds;
            other.session += rows[i].session;
        }
        result.rows.append(other);
    }
    result.scale = 1.0;
    if (!result.rows.isEmpty()) {
        result.scale = 0;
        for (const AppRow &row : std::as_const(result.rows))
            result.scale = std::max(result.scale, row.seconds);
    }
    return result;
}

QList<ActivityInterval> sampleIntervals(const QDateTime &dayStart)
{
    struct Entry
    {
        int offset;
        int minutes;
        const char *key;
        const char *label;
    };
    static constexpr Entry entries[] = {
        {480, 13, "org.gnome.Builder", "Builder"},   {540, 35, "org.gnome.Builder", "Builder"},
        {600, 30, "org.gnome.Builder", "Builder"},   {630, 19, "firefox", "Firefox"},
        {660, 40, "org.gnome.Builder", "Builder"},   {700, 20, "com.slack.Slack", "Slack"},
        {720, 30, "firefox", "Firefox"},             {750, 14, "com.slack.Slack", "Slack"},
        {780, 18, "firefox", "Firefox"},             {840, 28, "org.gnome.Builder", "Builder"},
        {900, 40, "org.gnome.Builder", "Builder"},   {960, 30, "org.gnome.Builder", "Builder"},
        {990, 23, "org.gnome.Terminal", "Terminal"}, {1020, 33, "firefox", "Firefox"},
    };
    QList<ActivityInterval> result;
    result.reserve(std::size(entries));
    for (const Entry &e : entries) {
        ActivityInterval a;
        a.key = QString::fromLatin1(e.key);
        a.label = QString::fromLatin1(e.label);
        a.start = dayStart.addSecs(qint64(e.offset) * 60);
        a.end = a.start.addSecs(qint64(e.minutes) * 60);
        result.append(a);
    }
    return result;
}

} // namespace ScreenTime
