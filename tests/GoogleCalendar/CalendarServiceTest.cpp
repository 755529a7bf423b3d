#include "ServiceFixture.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using F = ServiceFixture;

namespace {
const QString a = QStringLiteral("a@example.com");
const QString b = QStringLiteral("b@example.com");

// The settings instance and the notch instance of one login: one defaults file, one keyring and
// one clock, and the notch instance asks the settings instance's server.
struct TwoInstances
{
    QTemporaryDir dir;
    const QString path = dir.filePath("defaults.json");
    FakeSecretStore keyring;
    ManualClock clock{F::utc("2025-03-10T12:00:00Z")};
    F settings{path, &keyring, &clock};
    F notch{path, &keyring, &clock, &settings.server};
};

QList<CalendarAccount> accounts(std::initializer_list<std::pair<QString, bool>> list)
{
    QList<CalendarAccount> out;
    for (const auto &[id, needs] : list)
        out.append(CalendarAccount{id, needs});
    return out;
}

QStringList titles(const QList<Meeting> &meetings)
{
    QStringList out;
    for (const Meeting &m : meetings)
        out << m.title + "/" + m.accountEmail;
    return out;
}
}

// Accounts, sign-in and the sync schedule of the calendar service.
class CalendarServiceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void loadingDerivesSignInFromTheSecretStore()
    {
        {
            F f;
            f.start();
            QVERIFY(f.service->accounts().isEmpty());
            QSignalSpy changed(f.service.get(), &CalendarService::accountsChanged);
            f.service->reloadAccounts();
            QTest::qWait(20);
            QCOMPARE(changed.size(), 0);
            QVERIFY(!f.service->syncing());
            QCOMPARE(f.server.log.size(), 0);
        }
        {
            F f;
            f.storeAccounts({a, b}, {b});
            f.start();
            QCOMPARE(f.service->accounts(), accounts({{a, false}, {b, true}}));
        }
        {
            // A failing read counts as signed in: the next pass reports the error.
            F f;
            f.storeAccounts({a});
            f.secrets.failReads(SecretStore::Status::accessDenied);
            f.start();
            QCOMPARE(f.service->accounts(), accounts({{a, false}}));
        }
        {
            F f;
            f.defaults.setValue("calendar.accounts", QVariantList{a, 5});
            f.start();
            QVERIFY(f.service->accounts().isEmpty());
        }
    }

    // The end-to-end path: sign in through the (test-played) browser, store the refresh token,
    // sync, and publish the account's meetings on the stream.
    void signInSyncsAndPublishesMeetings()
    {
        F f;
        f.signInReply = QJsonDocument(QJsonObject{{"refresh_token", "rt:" + a},
                                                  {"id_token", FakeGoogle::idTokenForEmail(a)},
                                                  {"access_token", "ignored"}})
                            .toJson();
        f.meetingItems[a] = QJsonArray{F::meeting("m1", "2025-03-10T13:00:00Z", "Planning",
                                                  "https://acme.zoom.us/j/42"),
                                       F::meeting("m2", "2025-03-10T12:30:00Z", "Standup")};
        f.monthItems[a] = QJsonArray{F::allDay("d1", "2025-03-12", "2025-03-13", "Offsite")};
        f.start();
        auto stream = f.service->meetings();
        QVERIFY(f.finishPass()); // the first pass, with no accounts yet
        QCOMPARE(stream.tryNext(), std::optional<QList<Meeting>>(QList<Meeting>()));
        QCOMPARE(f.network.starts, 1);

        auto adding = f.service->addAccount();
        QVERIFY(f.completeSignIn());
        QVERIFY(F::waitUntil([&] { return f.service->syncing(); }));
        QVERIFY(f.finishPass());
        const auto result = awaitTask(std::move(adding));
        QVERIFY(result && result->ok());

        QCOMPARE(f.service->accounts(), accounts({{a, false}}));
        QCOMPARE(f.secrets.items.value({RefreshTokenStore::keychainService(), a}), ("rt:" + a).toUtf8());
        QCOMPARE(f.defaults.arrayForKey("calendar.accounts"), std::optional<QVariantList>(QVariantList{a}));
        const auto published = stream.tryNext();
        QVERIFY(published);
        QCOMPARE(titles(*published), (QStringList{"Standup/" + a, "Planning/" + a}));
        QCOMPARE(published->at(1).provider.name, QStringLiteral("Zoom"));
        QCOMPARE(published->at(0).joinURL.toString(), "https://meet.google.com/abc-defg-hij?authuser=" + a);
        QCOMPARE(f.service->monthEvents().size(), 1);
        QCOMPARE(f.service->monthEvents().first().start, F::utc("2025-03-11T23:00:00Z"));
        QVERIFY(f.service->lastSynced());
        QVERIFY(!f.service->syncFailed());
    }

    void addAccountOutcomes()
    {
        // In the settings instance nobody asked for meetings: no sync after the sign-in.
        {
            F f;
            f.storeAccounts({b, a}, {a});
            f.signInReply = QJsonDocument(QJsonObject{{"refresh_token", "rt:" + a}, {"id_token", FakeGoogle::idTokenForEmail(a)}}).toJson();
            f.start();
            auto adding = f.service->addAccount();
            QVERIFY(f.completeSignIn());
            const auto added = awaitTask(std::move(adding));
            QVERIFY(added && added->ok());
            // Signing in again keeps the account's place and clears its mark.
            QCOMPARE(f.service->accounts(), accounts({{b, false}, {a, false}}));
            QCOMPARE(f.eventRequests(), 0);
            QCOMPARE(f.tokenRequests(), 1);
        }
        // A failed save adds nothing and keeps the working token.
        {
            F f;
            f.storeAccounts({a});
            f.signInReply = QJsonDocument(QJsonObject{{"refresh_token", "new"}, {"id_token", FakeGoogle::idTokenForEmail(a)}}).toJson();
            f.start();
            f.secrets.failWrites(SecretStore::Status::accessDenied);
            auto adding = f.service->addAccount();
            QVERIFY(f.completeSignIn());
            const auto result = awaitTask(std::move(adding));
            QCOMPARE(result->error(), QStringLiteral("Keyring save failed (4)"));
            QCOMPARE(f.secrets.items.value({RefreshTokenStore::keychainService(), a}), ("rt:" + a).toUtf8());
        }
        // A sign-in that a newer one replaced fails without a message.
        {
            F f;
            f.start();
            auto first = f.service->addAccount();
            QVERIFY(F::waitUntil([&] { return f.opened.size() == 1; }));
            auto second = f.service->addAccount();
            QCOMPARE(awaitTask(std::move(first))->error(), QString());
            QVERIFY(f.service->accounts().isEmpty());
            Q_UNUSED(second);
        }
    }

    void removeAccountForgetsEverything()
    {
        F f;
        f.storeAccounts({a, b});
        f.meetingItems[a] = QJsonArray{F::meeting("m1", "2025-03-10T13:00:00Z", "A's")};
        f.meetingItems[b] = QJsonArray{F::meeting("m2", "2025-03-10T14:00:00Z", "B's")};
        f.start();
        auto stream = f.service->meetings();
        QVERIFY(f.finishPass());
        QCOMPARE(stream.tryNext()->size(), 2);
        awaitTask(f.service->loadMonth(F::utc("2025-05-10T12:00:00Z")));
        QCOMPARE(f.service->otherMonths().size(), 1);

        QSignalSpy accountsChanged(f.service.get(), &CalendarService::accountsChanged);
        f.service->removeAccount(a);
        QCOMPARE(accountsChanged.size(), 1);
        QCOMPARE(f.service->accounts(), accounts({{b, false}}));
        QCOMPARE(titles(*stream.tryNext()), QStringList{"B's/" + b});
        QVERIFY(f.service->otherMonths().isEmpty());
        QCOMPARE(f.defaults.arrayForKey("calendar.accounts"), std::optional<QVariantList>(QVariantList{b}));
        QVERIFY(F::waitUntil([&] { return !f.secrets.items.contains({RefreshTokenStore::keychainService(), a}); }));

        // An e-mail that is not connected: its item is deleted, the list rewritten, the other
        // months dropped and the meetings published again.
        f.secrets.items.insert({RefreshTokenStore::keychainService(), "stray@x.y"}, "t");
        f.service->removeAccount("stray@x.y");
        QCOMPARE(f.service->accounts(), accounts({{b, false}}));
        QCOMPARE(titles(*stream.tryNext()), QStringList{"B's/" + b});
        QVERIFY(F::waitUntil([&] { return !f.secrets.items.contains({RefreshTokenStore::keychainService(), "stray@x.y"}); }));
    }

    // One instance drops an account and adds another; the other instance reloads. Neither may
    // lose the added account or its token, whichever reloads first.
    void reloadThatDropsAndAddsKeepsTheAddedAccount()
    {
        TwoInstances two;
        FakeSecretStore &keyring = two.keyring;
        F &settings = two.settings, &notch = two.notch;
        settings.storeAccounts({a});
        settings.start();
        notch.start();
        auto stream = notch.service->meetings();
        QVERIFY(notch.finishPass());

        // The settings instance removes a and adds b.
        settings.service->removeAccount(a);
        keyring.items.insert({RefreshTokenStore::keychainService(), b}, ("rt:" + b).toUtf8());
        settings.service->saveAccount(b, false);

        notch.service->reloadAccounts();
        QVERIFY(F::waitUntil([&] { return notch.service->accounts() == accounts({{b, false}}); }));
        QVERIFY(notch.finishPass());
        settings.service->reloadAccounts();
        QTest::qWait(20);
        QVERIFY(!settings.service->syncing()); // nothing changed for it

        for (DefaultsStore *d : {&settings.defaults, &notch.defaults}) {
            d->reload();
            QCOMPARE(d->arrayForKey("calendar.accounts"), std::optional<QVariantList>(QVariantList{b}));
        }
        QCOMPARE(settings.service->accounts(), accounts({{b, false}}));
        QVERIFY(keyring.items.contains({RefreshTokenStore::keychainService(), b}));
        QVERIFY(!keyring.items.contains({RefreshTokenStore::keychainService(), a}));
    }

    // The other instance changed the stored list and this one has not reloaded yet: its own
    // writes change only the account they are about.
    void accountListWritesKeepTheOtherInstancesChange()
    {
        TwoInstances two;
        FakeSecretStore &keyring = two.keyring;
        F &settings = two.settings, &notch = two.notch;
        settings.storeAccounts({a});
        settings.revoked.insert(a);
        settings.start();
        notch.defaults.reload();
        notch.start();
        QCOMPARE(notch.service->accounts(), accounts({{a, false}}));

        // The settings instance adds b.
        keyring.items.insert({RefreshTokenStore::keychainService(), b}, ("rt:" + b).toUtf8());
        settings.service->saveAccount(b, false);
        const auto stored = [&] { return DefaultsStore(two.path).arrayForKey("calendar.accounts"); };
        QCOMPARE(stored(), std::optional<QVariantList>(QVariantList{a, b}));

        // The notch instance's pass finds a's grant withdrawn and marks it.
        notch.service->sync(false);
        QVERIFY(notch.finishPass());
        QCOMPARE(notch.service->accounts(), accounts({{a, true}}));
        QCOMPARE(stored(), std::optional<QVariantList>(QVariantList{a, b}));

        // It removes a, still without having reloaded.
        notch.service->removeAccount(a);
        QCOMPARE(stored(), std::optional<QVariantList>(QVariantList{b}));
        QVERIFY(keyring.items.contains({RefreshTokenStore::keychainService(), b}));
        notch.service->reloadAccounts();
        QVERIFY(F::waitUntil([&] { return notch.service->accounts() == accounts({{b, false}}); }));
        QVERIFY(notch.finishPass());
    }

    // The service can go while its work waits; nothing of that work runs on afterwards, and
    // nothing is left waiting.
    void destroyedWithWorkPending()
    {
        {
            F f;
            f.storeAccounts({a});
            f.start();
            auto stream = f.service->meetings();
            QVERIFY(f.finishPass());
            f.server.setNeverAnswer(true);
            auto month = f.service->loadMonth(F::utc("2025-05-10T12:00:00Z"));
            QVERIFY(F::waitUntil([&] { return f.eventRequests() == 3; }));
            auto adding = f.service->addAccount();
            QVERIFY(F::waitUntil([&] { return !f.opened.isEmpty(); }));
            const int requests = f.server.log.size();

            f.service.reset();
            QVERIFY(!f.browser.isWaiting());
            QCOMPARE(f.clock.pending(), 0); // the loop's wait and the requests' time limits ended
            QVERIFY(awaitTask(std::move(month), 1));
            const auto added = awaitTask(std::move(adding), 1);
            QVERIFY(added && !added->ok());

            // The month's events and the sign-in's redirect arrive late: nothing follows.
            f.server.setNeverAnswer(false);
            f.server.answerPending(FakeGoogleServer::Response::json(R"({"items":[]})"));
            QVERIFY(!f.completeSignIn());
            QTest::qWait(50);
            QCOMPARE(f.server.log.size(), requests);
        }
        {
            // Gone before its accounts were loaded.
            FakeSecretStore keyring;
            DeferredSecretStore deferred(keyring);
            F f(QString(), &keyring);
            f.storeAccounts({a});
            f.create(&deferred);
            auto adding = f.service->addAccount();
            auto stream = f.service->meetings();
            f.service.reset();
            const auto added = awaitTask(std::move(adding), 1);
            QVERIFY(added && !added->ok());
            QTest::qWait(20);
            QCOMPARE(f.clock.pending(), 0);
            QVERIFY(f.opened.isEmpty());
            QCOMPARE(f.server.log.size(), 0);
        }
    }

    // The secret service answers over D-Bus, so the user can remove an account while a reload
    // still reads the tokens of the list it read before. The removal must stick.
    void removalDuringAReloadSticks()
    {
        FakeSecretStore keyring;
        DeferredSecretStore deferred(keyring);
        F f(QString(), &keyring);
        f.storeAccounts({a, b});
        f.create(&deferred);
        QVERIFY(awaitTask(f.service->ready()));
        f.service->reloadAccounts(); // the other instance reported a change
        f.service->removeAccount(a);
        QVERIFY(F::waitUntil([&] { return !keyring.items.contains({RefreshTokenStore::keychainService(), a}); }));
        QTest::qWait(20);
        if (f.service->syncing())
            QVERIFY(f.finishPass());
        QCOMPARE(f.service->accounts(), accounts({{b, false}}));
        f.defaults.reload();
        QCOMPARE(f.defaults.arrayForKey("calendar.accounts"), std::optional<QVariantList>(QVariantList{b}));
        f.service.reset();
    }

    void reloadWithOnlyAFlagChangedSyncsWithoutRemoving()
    {
        F f;
        f.storeAccounts({a, b}, {b});
        f.start();
        QCOMPARE(f.service->accounts(), accounts({{a, false}, {b, true}}));
        f.secrets.items.insert({RefreshTokenStore::keychainService(), b}, ("rt:" + b).toUtf8());
        f.service->reloadAccounts();
        QVERIFY(F::waitUntil([&] { return f.service->syncing(); }));
        QCOMPARE(f.service->accounts(), accounts({{a, false}, {b, false}}));
        QVERIFY(f.finishPass());
        QCOMPARE(f.meetingRequestsFor(b), 1);
    }

    void scheduleOfPasses()
    {
        F f;
        f.start();
        QSignalSpy syncing(f.service.get(), &CalendarService::syncingChanged);
        auto stream = f.service->meetings();
        QVERIFY(f.service->syncing()); // the first pass starts at once
        QVERIFY(f.finishPass());
        const QDateTime firstEnd = f.clock.now();
        QCOMPARE(syncing.size(), 2);

        // Wake and network return at the same moment give one pass.
        f.sleepMonitor.wake();
        QVERIFY(f.service->syncing());
        f.service->sync(true); // a request while a pass runs is dropped
        QVERIFY(f.finishPass());
        QCOMPARE(syncing.size(), 4);

        // A satisfied path starts a pass only after a failed one.
        f.network.setSatisfied(true);
        QVERIFY(!f.service->syncing());

        // The loop's next pass comes 300 s after the first one returned.
        f.clock.advanceTo(firstEnd.addMSecs(299'900));
        QVERIFY(!f.service->syncing());
        f.clock.advance(0.2);
        QVERIFY(f.service->syncing());
        QVERIFY(f.finishPass());
    }

    // A keyring that cannot give the token now (locked, the read refused, or waiting for its
    // user's answer past the pass's limit) fails the pass, which the next pass tries again; the
    // account never has to sign in again for it.
    void keyringThatCannotAnswerNow()
    {
        F f;
        f.storeAccounts({a});
        f.start();
        QVERIFY(awaitTask(f.service->ready()));
        f.secrets.failReads(SecretStore::Status::locked);
        auto stream = f.service->meetings();
        for (const SecretStore::Status status : {SecretStore::Status::locked, SecretStore::Status::refused, SecretStore::Status::ok}) {
            f.secrets.failReads(status);
            if (status == SecretStore::Status::ok)
                f.secrets.holdReads(); // waiting for the user past the pass's limit
            if (status != SecretStore::Status::locked)
                f.service->sync(true); // the first pass started with the stream
            QVERIFY(f.finishPass());
            QVERIFY(f.service->syncFailed());
            QCOMPARE(f.service->accounts(), accounts({{a, false}}));
        }
        // Answered meanwhile: the next pass reads the token.
        f.secrets.releaseReads();
        f.service->sync(true);
        QVERIFY(f.finishPass());
        QVERIFY(!f.service->syncFailed());
    }

    void failedPassesAndTheNetwork()
    {
        F f;
        f.storeAccounts({a});
        f.failMeetings.insert(a);
        f.start();
        QSignalSpy lastSynced(f.service.get(), &CalendarService::lastSyncedChanged);
        auto stream = f.service->meetings();
        // Offline at launch: the automatic pass fails, and is not shown as failed.
        f.network.setSatisfied(false);
        QVERIFY(f.finishPass());
        QVERIFY(!f.service->syncFailed());
        QCOMPARE(lastSynced.size(), 0);
        QCOMPARE(f.service->lastSynced(), std::nullopt);

        // The network returns: a new pass, which fails visibly now.
        f.network.setSatisfied(true);
        QVERIFY(f.service->syncing());
        QVERIFY(f.finishPass());
        QVERIFY(f.service->syncFailed());

        // A manual pass that fails while offline is shown as failed.
        f.network.setSatisfied(false);
        f.service->sync(true);
        QVERIFY(f.finishPass());
        QVERIFY(f.service->syncFailed());

        // Success clears the failure and records the time.
        f.failMeetings.clear();
        f.network.setSatisfied(true);
        QVERIFY(f.finishPass());
        QVERIFY(!f.service->syncFailed());
        QCOMPARE(f.service->lastSynced(), std::optional<QDateTime>(f.clock.now()));
        QCOMPARE(f.defaults.doubleForKey("calendar.lastSynced"), TimeMath::secondsSinceReference(f.clock.now()));

        // A later service reads the stored time back.
        F g;
        g.defaults.setValue("calendar.lastSynced", f.defaults.objectForKey("calendar.lastSynced"));
        g.start();
        QCOMPARE(g.service->lastSynced(), f.service->lastSynced());
    }

    void syncingLastsAtLeastSixTenths()
    {
        F f;
        f.start();
        f.service->sync(false);
        QVERIFY(F::waitUntil([&] { return f.clock.pending() > 0 && f.server.log.isEmpty(); }));
        QTest::qWait(10);
        f.clock.advance(0.1);
        QVERIFY(f.service->syncing());
        f.clock.advance(0.499);
        QVERIFY(f.service->syncing());
        f.clock.advance(0.001);
        QVERIFY(!f.service->syncing());

        // A pass that takes 3 s ends as soon as it is done.
        f.storeAccounts({a});
        f.service->reloadAccounts();
        f.holdMeetings.insert(a);
        QVERIFY(F::waitUntil([&] { return f.meetingRequestsFor(a) == 1; }));
        f.clock.advance(3);
        f.server.answerPending(FakeGoogleServer::Response::json(R"({"items":[]})"));
        QVERIFY(F::waitUntil([&] { return !f.service->syncing(); }));
        QVERIFY(!f.service->syncFailed());
    }

    void passLimitKeepsWhatWasFetched()
    {
        F f;
        f.storeAccounts({a, b});
        f.meetingItems[a] = QJsonArray{F::meeting("m1", "2025-03-10T13:00:00Z", "Kept")};
        f.holdMeetings.insert(b);
        f.start();
        QSignalSpy lastSynced(f.service.get(), &CalendarService::lastSyncedChanged);
        auto stream = f.service->meetings();
        QVERIFY(F::waitUntil([&] { return f.meetingRequestsFor(b) == 1; }));
        f.clock.advance(14.9);
        QTest::qWait(10);
        QVERIFY(f.service->syncing());
        f.clock.advance(0.1);
        QVERIFY(F::waitUntil([&] { return !f.service->syncing(); }));
        QVERIFY(f.service->syncFailed());
        QCOMPARE(lastSynced.size(), 0);
        QCOMPARE(titles(*stream.tryNext()), QStringList{"Kept/" + a});
    }

    void revokedGrantMarksTheAccount()
    {
        F f;
        f.storeAccounts({a, b});
        f.revoked.insert(a);
        f.meetingItems[b] = QJsonArray{F::meeting("m2", "2025-03-10T14:00:00Z", "B's")};
        f.start();
        awaitTask(f.service->loadMonth(F::utc("2025-05-10T12:00:00Z")));
        auto stream = f.service->meetings();
        QVERIFY(f.finishPass());
        QCOMPARE(f.service->accounts(), accounts({{a, true}, {b, false}}));
        QVERIFY(!f.service->syncFailed());
        QVERIFY(f.service->lastSynced());
        QVERIFY(f.service->otherMonths().isEmpty());
        QCOMPARE(titles(*stream.tryNext()), QStringList{"B's/" + b});
        // Later passes skip it.
        const int tokenRequests = f.tokenRequests();
        f.service->sync(true);
        QVERIFY(f.finishPass());
        QCOMPARE(f.tokenRequests(), tokenRequests);
    }

    void accessTokensAreCachedUntilAMinuteBeforeExpiry()
    {
        F f;
        f.storeAccounts({a});
        f.tokenLifetime = 400;
        f.start();
        // A pass asks for events only once it holds a token, and the clock stands still until
        // then: each token is taken or renewed at exactly the time set, however long the pass
        // takes in real time.
        const auto passAt = [&f](const QDateTime &at) {
            f.clock.advanceTo(at);
            const int asked = f.eventRequests();
            f.service->sync(false);
            return F::waitUntil([&] { return f.eventRequests() > asked; }) && f.finishPass();
        };
        const QDateTime fetched = f.clock.now();
        QVERIFY(passAt(fetched));
        QCOMPARE(f.tokenRequests(), 1);
        // 61 s of validity left: used.
        QVERIFY(passAt(fetched.addSecs(400 - 61)));
        QCOMPARE(f.tokenRequests(), 1);
        // 60 s left: renewed.
        QVERIFY(passAt(fetched.addSecs(400 - 60)));
        QCOMPARE(f.tokenRequests(), 2);
    }

    // E-mail addresses, tokens and event text never reach the log in clear, also on failures.
    void logsKeepUserDataPrivate()
    {
        static QStringList lines;
        lines.clear();
        const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &msg) {
            lines << msg;
        });
        F f;
        f.storeAccounts({a, b});
        f.meetingItems[a] = QJsonArray{F::meeting("secret-uid", "2025-03-10T13:00:00Z", "Secret title")};
        f.monthItems[a] = QJsonArray{F::allDay("d", "2025-03-12", "2025-03-13", "Private holiday")};
        f.failMonth.insert(b);
        f.start();
        auto stream = f.service->meetings();
        QVERIFY(f.finishPass());
        qInstallMessageHandler(previous);
        QVERIFY(lines.size() >= 4);
        for (const QString &line : lines)
            for (const QString &secret : {a, b, QStringLiteral("Secret title"), QStringLiteral("Private holiday"),
                                          QStringLiteral("rt:"), QStringLiteral("at:"), QStringLiteral("secret-uid")})
                QVERIFY2(!line.contains(secret), qPrintable(line));
    }

    void removedWhileFetchingStoresNothing()
    {
        F f;
        f.storeAccounts({a});
        f.holdMeetings.insert(a);
        f.start();
        auto stream = f.service->meetings();
        QVERIFY(F::waitUntil([&] { return f.meetingRequestsFor(a) == 1; }));
        f.service->removeAccount(a);
        QCOMPARE(stream.tryNext(), std::optional<QList<Meeting>>(QList<Meeting>()));
        f.server.answerPending(FakeGoogleServer::Response::json(
            QJsonDocument(QJsonObject{{"items", QJsonArray{F::meeting("m", "2025-03-10T13:00:00Z", "Late")}}}).toJson()));
        QVERIFY(f.finishPass());
        QCOMPARE(stream.tryNext(), std::optional<QList<Meeting>>(QList<Meeting>()));
        QCOMPARE(f.eventRequests(), 1); // its month was not asked for
    }
};

QTEST_GUILESS_MAIN(CalendarServiceTest)
#include "CalendarServiceTest.moc"
