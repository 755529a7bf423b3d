#pragma once

// A year of heavy use in a real store file, for the screen-time card's benchmark and
// screenshots: desktop entries of the applications in a temporary XDG_DATA_HOME, work sessions
// on weekdays, and `total` application and site switches (10 s to 70 s each) over the
// working hours of the 365 days that end at `now`.
#include "../../tests/HomeFeature/ScreenTimeFixture.h"

#include "SessionStore/Entities.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

struct YearOfUse
{
    YearOfUse(const QDateTime &now, int total = 200000)
        : clock(now)
    {
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        writeEntries();
        auto opened = LocalStore::open(false, LocalStoreEnvironment{clock, &sleep, nullptr});
        if (!opened)
            qFatal("store failed: %s", qPrintable(opened.error().message));
        store = std::move(opened.value());
        fill(now, total);
        activity = std::make_unique<StoreActivityService>(store->activity());
        source = std::make_unique<ScreenTimeSource>(clock, store->sessions(), [] { return false; }, activity.get());
    }

    struct App
    {
        const char *key;
        const char *label;
        const char *icon; // none: a web site
        int weight;
    };
    static constexpr App apps[] = {
        {"org.gnome.Builder", "Builder", "applications-development", 30},
        {"chromium", "Chromium", "chromium", 18},
        {"org.gnome.Terminal", "Terminal", "utilities-terminal", 14},
        {"org.gnome.TextEditor", "Text Editor", "accessories-text-editor", 8},
        {"org.gnome.Nautilus", "Files", "system-file-manager", 5},
        {"github.com", "github.com", nullptr, 10},
        {"doc.qt.io", "doc.qt.io", nullptr, 9},
        {"news.example.org", "news.example.org", nullptr, 6},
    };

    void writeEntries()
    {
        QDir(home.path()).mkpath(QStringLiteral("applications"));
        for (const App &app : apps) {
            if (!app.icon)
                continue;
            QFile file(home.path() + QStringLiteral("/applications/") + QLatin1String(app.key) + QStringLiteral(".desktop"));
            if (!file.open(QIODevice::WriteOnly))
                qFatal("cannot write a desktop entry");
            file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=true\nIcon=%2\n")
                           .arg(QLatin1String(app.label), QLatin1String(app.icon))
                           .toUtf8());
        }
    }

    void fill(const QDateTime &now, int total)
    {
        StoreContext &context = store->container().mainContext();
        quint32 seed = 12345;
        const auto random = [&seed](int n) {
            seed = seed * 1664525u + 1013904223u;
            return int((seed >> 8) % quint32(n));
        };
        int weights = 0;
        for (const App &app : apps)
            weights += app.weight;
        const QDate last = now.toLocalTime().date();
        // Newest day first, so a full count leaves out the oldest days rather than the latest.
        for (QDate day = last; day > last.addDays(-365) && count < total; day = day.addDays(-1)) {
            const bool weekday = day.dayOfWeek() <= 5;
            const auto local = [day](int h, int m) { return QDateTime(day, QTime(h, m), Qt::LocalTime).toUTC(); };
            struct Session { QUuid id; QDateTime start, end; };
            QList<Session> sessions;
            if (weekday) {
                sessions = {{QUuid::createUuid(), local(9, 30), local(11, 30)},
                            {QUuid::createUuid(), local(14, 0), local(16, 15)}};
                for (const Session &s : sessions) {
                    if (s.start >= now)
                        continue;
                    SessionRecord r;
                    r.id = s.id;
                    r.name = SessionNaming::defaultName(s.start);
                    r.start = s.start;
                    r.end = std::min(s.end, now);
                    context.insert(std::make_shared<SessionEntity>(r));
                }
            }
            const QList<std::pair<QDateTime, QDateTime>> spans = weekday
                ? QList<std::pair<QDateTime, QDateTime>>{{local(8, 10), local(12, 40)}, {local(13, 25), local(19, 5)}}
                : QList<std::pair<QDateTime, QDateTime>>{{local(10, 20), local(13, 10)}};
            for (const auto &[from, to] : spans) {
                QDateTime t = from;
                while (t < to && t < now && count < total) {
                    int pick = random(weights);
                    const App *app = apps;
                    while (pick >= app->weight) {
                        pick -= app->weight;
                        ++app;
                    }
                    const QDateTime end = std::min({t.addSecs(10 + random(60)), to, now});
                    std::optional<QUuid> session;
                    for (const Session &s : std::as_const(sessions))
                        if (t >= s.start && t < s.end)
                            session = s.id;
                    const QString key = QLatin1String(app->key);
                    context.insert(std::make_shared<ActivityEntity>(
                        ActivityInterval{session, key, QLatin1String(app->label), app->icon == nullptr, t, end}));
                    ++count;
                    t = end.addSecs(2 + (random(60) == 0 ? 60 * random(20) : 0));
                }
            }
        }
        if (StoreStatus e = context.save())
            qFatal("fill failed: %s", qPrintable(e->message));
    }

    QTemporaryDir home;
    ManualClock clock;
    FakeSleepMonitor sleep;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<StoreActivityService> activity;
    std::unique_ptr<ScreenTimeSource> source;
    int count = 0;
};
