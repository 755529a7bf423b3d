#include "GoogleCalendar/ServiceFixture.h"

#include "SettingsFeature/CalendarAccounts.h"

#include <QJsonDocument>
#include <QPushButton>
#include <QTest>

// The calendar section on the real calendar service, signing in through the loopback Google.
class CalendarSignInTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connectAndSignInAgain()
    {
        using F = ServiceFixture;
        const QString a = QStringLiteral("ada@example.com");
        const QString b = QStringLiteral("bob@example.com");
        F f;
        f.storeAccounts({b}, {b}); // b's sign-in has lapsed
        f.signInReply = QJsonDocument(QJsonObject{{"refresh_token", "rt:" + a}, {"id_token", FakeGoogle::idTokenForEmail(a)}})
                            .toJson();
        f.start();
        CalendarAccounts section(*f.service, f.clock);
        section.show();
        QCOMPARE(section.accountRows().size(), 1);
        QVERIFY(section.accountRows()[0].signIn);

        QTest::mouseClick(section.connectButton(), Qt::LeftButton);
        QVERIFY(f.completeSignIn());
        QVERIFY(F::waitUntil([&] { return section.accountRows().size() == 2; }));
        QCOMPARE(section.accountRows()[1].id, a);
        QVERIFY(!section.accountRows()[1].signIn);
        QCOMPARE(section.footer()->text(), QStringLiteral("Only connected accounts get meeting alerts."));

        // Signing b in again, the user gives up on the first browser page and starts over: the
        // replaced sign-in reports nothing, the one that completes clears the mark.
        f.signInReply = QJsonDocument(QJsonObject{{"refresh_token", "rt:" + b}, {"id_token", FakeGoogle::idTokenForEmail(b)}})
                            .toJson();
        QTest::mouseClick(section.accountRows()[0].signIn, Qt::LeftButton);
        QVERIFY(F::waitUntil([&] { return !f.opened.isEmpty(); }));
        f.opened.clear();
        QTest::mouseClick(section.accountRows()[0].signIn, Qt::LeftButton);
        QVERIFY(f.completeSignIn());
        QVERIFY(F::waitUntil([&] { return !section.accountRows()[0].signIn; }));
        QCOMPARE(section.footer()->text(), QStringLiteral("Only connected accounts get meeting alerts."));

        // Google answers the code exchange without an identity: the footer says why.
        f.signInReply = QJsonDocument(QJsonObject{{"refresh_token", "rt:x"}}).toJson();
        QTest::mouseClick(section.connectButton(), Qt::LeftButton);
        QVERIFY(f.completeSignIn());
        QVERIFY(F::waitUntil([&] { return section.error().has_value(); }));
        QVERIFY(section.footer()->text().startsWith(QStringLiteral("Sign-in failed: ")));
        QVERIFY(section.footer()->text().size() > QStringLiteral("Sign-in failed: ").size());
        QCOMPARE(section.accountRows().size(), 2);

        QTest::mouseClick(section.accountRows()[1].disconnect, Qt::LeftButton);
        QVERIFY(F::waitUntil([&] { return section.accountRows().size() == 1; }));
        QCOMPARE(f.service->accounts().size(), 1);
        QCOMPARE(f.service->accounts()[0].id, b);
    }
};

QTEST_MAIN(CalendarSignInTest)
#include "CalendarSignInTest.moc"
