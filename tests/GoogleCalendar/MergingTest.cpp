#include "ServiceFixture.h"

#include <QSignalSpy>
#include <QTest>

using F = ServiceFixture;

namespace {
const QString a = QStringLiteral("a@example.com");
const QString b = QStringLiteral("b@example.com");

MeetingCopy copy(const QString &id, const QString &email, const char *status, bool organizer)
{
    Meeting m{id, "T", F::utc("2025-03-10T13:00:00Z"), F::utc("2025-03-10T14:00:00Z"),
              QUrl("https://meet.google.com/x?authuser=" + email), {}, email};
    return MeetingCopy{m, status ? std::optional<QString>(status) : std::nullopt, organizer};
}
}

// The one-copy rule, the event order, publishing, and loading other months.
class MergingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pickBestCopies_data()
    {
        QTest::addColumn<QList<MeetingCopy>>("copiesOfA");
        QTest::addColumn<QList<MeetingCopy>>("copiesOfB");
        QTest::addColumn<QString>("winner");
        QTest::newRow("accepted in the second account") << QList{copy("e", a, "tentative", false)}
                                                        << QList{copy("e", b, "accepted", false)} << b;
        QTest::newRow("accepted in both: first account") << QList{copy("e", a, "accepted", false)}
                                                         << QList{copy("e", b, "accepted", true)} << a;
        QTest::newRow("organizer beats not accepted") << QList{copy("e", a, nullptr, false)}
                                                      << QList{copy("e", b, "needsAction", true)} << b;
        QTest::newRow("status case counts") << QList{copy("e", a, "Accepted", false)}
                                            << QList{copy("e", b, "needsAction", true)} << b;
        QTest::newRow("equal: first account") << QList{copy("e", a, nullptr, false)} << QList{copy("e", b, nullptr, false)}
                                              << a;
    }
    void pickBestCopies()
    {
        QFETCH(QList<MeetingCopy>, copiesOfA);
        QFETCH(QList<MeetingCopy>, copiesOfB);
        QFETCH(QString, winner);
        // The map's order never decides: try both insertion orders.
        for (bool swap : {false, true}) {
            QHash<QString, QList<MeetingCopy>> map;
            if (swap) {
                map.insert(b, copiesOfB);
                map.insert(a, copiesOfA);
            } else {
                map.insert(a, copiesOfA);
                map.insert(b, copiesOfB);
            }
            const auto best = GoogleCalendarService::pickBestCopies(map, {a, b});
            QCOMPARE(best.size(), 1);
            QCOMPARE(best.first().meeting.accountEmail, winner);
        }
    }

    void occurrencesAndUnknownAccounts()
    {
        QHash<QString, QList<MeetingCopy>> map{{a, {copy("rec|1", a, nullptr, false), copy("rec|2", a, nullptr, false)}},
                                               {"gone@x.y", {copy("rec|1", "gone@x.y", "accepted", false)}}};
        const auto best = GoogleCalendarService::pickBestCopies(map, {a});
        QCOMPARE(best.size(), 2);
        // An account not in the list ranks after all listed ones, but acceptance still comes first.
        for (const auto &c : best)
            if (c.id() == "rec|1")
                QCOMPARE(c.meeting.accountEmail, QStringLiteral("gone@x.y"));
    }

    void eventOrder()
    {
        const auto event = [](const char *id, const char *start, bool allDay) {
            return CalendarEvent{id, id, F::utc(start), F::utc(start).addSecs(60), allDay, {}, a, {}, {}, {}};
        };
        QList<CalendarEvent> events{event("b", "2025-03-10T09:00:00Z", false), event("a", "2025-03-10T09:00:00Z", false),
                                    event("z", "2025-03-10T09:00:00Z", true), event("c", "2025-03-10T08:00:00Z", false),
                                    event("y", "2025-03-11T00:00:00Z", true)};
        std::sort(events.begin(), events.end(), &GoogleCalendarService::eventOrder);
        QStringList ids;
        for (const auto &e : events)
            ids << e.id;
        QCOMPARE(ids, (QStringList{"z", "y", "c", "a", "b"}));
    }

    // Through the service: the copy published is the best one, with that account's join link.
    void publishingPicksTheAcceptedCopy()
    {
        F f;
        f.storeAccounts({a, b});
        f.meetingItems[a] = QJsonArray{F::meeting("shared", "2025-03-10T13:00:00Z", "Review", "https://meet.google.com/r", "needsAction")};
        f.meetingItems[b] = QJsonArray{F::meeting("shared", "2025-03-10T13:00:00Z", "Review", "https://meet.google.com/r", "accepted"),
                                       F::meeting("other", "2025-03-10T12:30:00Z", "Earlier")};
        f.monthItems[a] = QJsonArray{F::meeting("shared", "2025-03-10T13:00:00Z", "Review"),
                                     F::allDay("day", "2025-03-10", "2025-03-11", "Holiday")};
        f.start();
        QSignalSpy monthChanged(f.service.get(), &CalendarService::monthEventsChanged);
        auto stream = f.service->meetings();
        QVERIFY(f.finishPass());
        const auto meetings = *stream.tryNext();
        QCOMPARE(meetings.size(), 2);
        QCOMPARE(meetings.at(0).title, QStringLiteral("Earlier"));
        QCOMPARE(meetings.at(1).accountEmail, b);
        QCOMPARE(meetings.at(1).joinURL.toString(), "https://meet.google.com/r?authuser=" + b);
        QCOMPARE(f.service->monthEvents().first().title, QStringLiteral("Holiday"));
        QCOMPARE(monthChanged.size(), 1);

        // Nothing changed: no notification, but the list is yielded again.
        f.service->sync(true);
        QVERIFY(f.finishPass());
        QCOMPARE(monthChanged.size(), 1);
        QCOMPARE(*stream.tryNext(), meetings);
    }

    void currentMonthIsNotLoaded()
    {
        F f;
        f.storeAccounts({a});
        f.start();
        QSignalSpy changed(f.service.get(), &CalendarService::otherMonthsChanged);
        QVERIFY(awaitTask(f.service->loadMonth(F::utc("2025-03-31T21:00:00Z"))));
        QCOMPARE(f.server.log.size(), 0);
        QCOMPARE(changed.size(), 0);
    }

    void monthWithoutAccountsIsStoredEmpty()
    {
        F f;
        f.storeAccounts({a}, {a});
        f.start();
        QVERIFY(awaitTask(f.service->loadMonth(F::utc("2025-04-15T12:00:00Z"))));
        QCOMPARE(f.server.log.size(), 0);
        QCOMPARE(f.service->otherMonths(), (CalendarMonths{{F::utc("2025-03-31T22:00:00Z"), {}}}));
    }

    void failedAccountKeepsItsEarlierCopies()
    {
        F f;
        f.storeAccounts({a, b});
        f.monthItems[a] = QJsonArray{F::meeting("ea", "2025-04-02T09:00:00Z", "A1")};
        f.monthItems[b] = QJsonArray{F::meeting("eb", "2025-04-03T09:00:00Z", "B1"),
                                     F::allDay("day", "2025-04-03", "2025-04-04", "All day")};
        f.start();
        const QDateTime april = F::utc("2025-03-31T22:00:00Z");
        QSignalSpy changed(f.service.get(), &CalendarService::otherMonthsChanged);

        // A first load where b fails: only a's events.
        f.failMonth.insert(b);
        QVERIFY(awaitTask(f.service->loadMonth(F::utc("2025-04-20T15:00:00Z"))));
        QCOMPARE(f.service->otherMonths().value(april).size(), 1);

        // b succeeds, then fails again: its earlier copies carry over.
        f.failMonth.clear();
        QVERIFY(awaitTask(f.service->loadMonth(april)));
        QCOMPARE(f.service->otherMonths().value(april).size(), 3);
        f.failMonth.insert(b);
        f.monthItems[a] = QJsonArray{};
        QVERIFY(awaitTask(f.service->loadMonth(april)));
        QStringList titles;
        for (const auto &e : f.service->otherMonths().value(april))
            titles << e.title;
        QCOMPARE(titles, (QStringList{"All day", "B1"}));
        QCOMPARE(changed.size(), 3); // every load notifies

        // Removing an account empties all other months.
        f.service->removeAccount(a);
        QVERIFY(f.service->otherMonths().isEmpty());
    }

    // The view may ask for a month while the accounts are still being read from the secret
    // service; the month loaded is the one asked for, even when the caller's date is gone by then.
    void monthAskedForWhileAccountsLoad()
    {
        FakeSecretStore keyring;
        DeferredSecretStore deferred(keyring);
        F f(QString(), &keyring);
        f.storeAccounts({a});
        f.monthItems[a] = QJsonArray{F::meeting("ea", "2025-04-02T09:00:00Z", "A1")};
        f.create(&deferred);
        QVERIFY(f.service->accounts().isEmpty());
        auto asked = std::make_unique<QDateTime>(F::utc("2025-04-20T15:00:00Z"));
        auto loading = f.service->loadMonth(*asked);
        *asked = f.clock.now(); // the caller's date changes, then goes away
        asked.reset();
        QVERIFY(awaitTask(std::move(loading)));
        QCOMPARE(f.service->otherMonths().value(F::utc("2025-03-31T22:00:00Z")).size(), 1);
        f.service.reset();
    }

    void accountNeedingSignInLosesItsCopiesAtTheNextLoad()
    {
        F f;
        f.storeAccounts({a});
        f.monthItems[a] = QJsonArray{F::meeting("ea", "2025-04-02T09:00:00Z", "A1")};
        f.start();
        const QDateTime april = F::utc("2025-03-31T22:00:00Z");
        QVERIFY(awaitTask(f.service->loadMonth(april)));
        QCOMPARE(f.service->otherMonths().value(april).size(), 1);
        f.service->saveAccount(a, true);
        QVERIFY(awaitTask(f.service->loadMonth(april)));
        QCOMPARE(f.service->otherMonths().value(april).size(), 0);
    }
};

QTEST_GUILESS_MAIN(MergingTest)
#include "MergingTest.moc"
