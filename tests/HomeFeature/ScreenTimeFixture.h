#pragma once

#include "Domain/ActivityService.h"
#include "HomeFeature/ScreenTimeSource.h"
#include "SessionStore/LocalStore.h"
#include "Support/FakeSleepMonitor.h"
#include "Support/ManualClock.h"

#include <QTest>

#include <memory>

// The activity port over the real store, as the activity monitor serves it without an open
// interval: the day's stored intervals up to now. Counts the days it is asked for.
class StoreActivityService final : public ActivityService
{
public:
    explicit StoreActivityService(ActivityStore &store)
        : m_store(store)
    {
    }

    QList<ActivityInterval> intervals(const QDateTime &day, const QDateTime &now) override
    {
        asked.append(day);
        QList<ActivityInterval> result;
        for (ActivityInterval a : m_store.intervals(day)) {
            if (a.start >= now)
                continue;
            a.end = std::min(a.end, now);
            result.append(a);
        }
        return result;
    }
    std::optional<QDateTime> firstDay() override
    {
        ++firstDayCalls;
        return m_store.firstDay();
    }

    QList<QDateTime> asked;
    int firstDayCalls = 0;

private:
    ActivityStore &m_store;
};

// A store (in memory, or in a file when a path is given), the activity service over it and the
// source the cards read, on a manual clock.
struct ScreenTimeFixture
{
    explicit ScreenTimeFixture(const QDateTime &now)
        : clock(now)
    {
        auto opened = LocalStore::open(true, LocalStoreEnvironment{clock, &sleep, nullptr});
        if (!opened)
            qFatal("store failed: %s", qPrintable(opened.error().message));
        store = std::move(opened.value());
        activity = std::make_unique<StoreActivityService>(store->activity());
        source = std::make_unique<ScreenTimeSource>(clock, store->sessions(), [this] { return sample; }, activity.get());
    }

    // Local wall-clock time of a day.
    static QDateTime local(QDate day, int hour, int minute = 0)
    {
        return QDateTime(day, QTime(hour, minute), Qt::LocalTime).toUTC();
    }

    void add(const QDateTime &start, const QDateTime &end, const QString &key = QStringLiteral("org.gnome.Terminal"),
             std::optional<QUuid> session = std::nullopt)
    {
        ActivityInterval a;
        a.sessionID = session;
        a.key = key;
        a.label = key.section(QLatin1Char('.'), -1);
        a.start = start;
        a.end = end;
        store->activity().record(a);
    }

    ManualClock clock;
    FakeSleepMonitor sleep;
    std::unique_ptr<LocalStore> store;
    std::unique_ptr<StoreActivityService> activity;
    std::unique_ptr<ScreenTimeSource> source;
    bool sample = false;
};
