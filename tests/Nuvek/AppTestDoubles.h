#pragma once

#include "Domain/CalendarService.h"
#include "Nuvek/Updater.h"

#include <QTemporaryDir>

// An updater that records checks; the test emits its reports.
class FakeUpdater final : public Updater
{
    Q_OBJECT
public:
    void checkForUpdates() override { ++checks; }
    int checks = 0;
};

// A calendar with a settable account list; addAccount() records the call and answers `answer`.
class FakeCalendar final : public CalendarService
{
    Q_OBJECT
public:
    QList<CalendarAccount> accounts() const override { return list; }
    QCoro::Task<Result<void>> addAccount() override
    {
        ++addCalls;
        co_return answer;
    }
    void removeAccount(const QString &) override {}
    AsyncStream<QList<Meeting>> meetings() override { return {}; }
    QList<CalendarEvent> monthEvents() const override { return {}; }
    CalendarMonths otherMonths() const override { return {}; }
    QCoro::Task<> loadMonth(const QDateTime &) override { co_return; }
    bool syncing() const override { return false; }
    bool syncFailed() const override { return false; }
    std::optional<QDateTime> lastSynced() const override { return std::nullopt; }
    QCoro::Task<> sync(bool) override { co_return; }

    QList<CalendarAccount> list;
    Result<void> answer = Result<void>();
    int addCalls = 0;
};

// Points the XDG data and config folders at a fresh temporary folder for the life of the object,
// so nothing of the user's (or of a test running beside) is touched.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        qputenv("XDG_DATA_HOME", (dir.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/config")).toUtf8());
    }
    QString dataFolder() const { return dir.path() + QStringLiteral("/data/Nuvek"); }
    QString configFolder() const { return dir.path() + QStringLiteral("/config"); }
    QTemporaryDir dir;
};
