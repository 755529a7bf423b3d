#include "GoogleCalendar/RefreshTokenStore.h"
#include "Platform/SecretServiceStore.h"
#include "Support/AwaitTask.h"
#include "Support/FakeSecretStore.h"

#include <QTest>
#include <QUuid>

#include <memory>

// Refresh tokens in the secret store. The same cases run against the in-memory fake and the
// real Secret Service of the test session (gnome-keyring on the private bus).
class RefreshTokenStoreTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SecretStore> m_secrets;
    QString m_account; // unique per run, so runs never meet each other's items

    QString account(const char *name) const { return QString::fromLatin1(name) + m_account; }

private Q_SLOTS:
    void init()
    {
        m_account = "." + QUuid::createUuid().toString(QUuid::WithoutBraces) + "@example.com";
        if (QTest::currentDataTag() == QByteArray("fake")) {
            m_secrets = std::make_unique<FakeSecretStore>();
        } else {
            if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
                QSKIP("no session bus; run through scripts/test.sh");
            m_secrets = std::make_unique<SecretServiceStore>();
        }
    }
    void cleanup()
    {
        RefreshTokenStore store(*m_secrets);
        for (const char *name : {"a", "b"})
            awaitTask(store.deleteRefreshToken(account(name)));
    }

    void saveReadReplaceDelete_data()
    {
        QTest::addColumn<int>("unused");
        QTest::newRow("fake") << 0;
        QTest::newRow("secret service") << 0;
    }
    void saveReadReplaceDelete()
    {
        RefreshTokenStore store(*m_secrets);
        QCOMPARE(RefreshTokenStore::keychainService(), QStringLiteral("app.nuvek.Nuvek.google"));
        QCOMPARE(awaitTask(store.readRefreshToken(account("a")))->value(), std::optional<QString>());

        const QString token = QStringLiteral("1//0gAbC-dEf_gh+ij/KL=");
        QVERIFY(awaitTask(store.saveRefreshToken(token, account("a")))->ok());
        QCOMPARE(awaitTask(store.readRefreshToken(account("a")))->value(), std::optional<QString>(token));
        QVERIFY(awaitTask(store.saveRefreshToken("second", account("a")))->ok());
        QVERIFY(awaitTask(store.saveRefreshToken("bee", account("b")))->ok());
        QCOMPARE(awaitTask(store.readRefreshToken(account("a")))->value(), std::optional<QString>("second"));

        QVERIFY(awaitTask(store.deleteRefreshToken(account("a"))));
        QVERIFY(awaitTask(store.deleteRefreshToken(account("a")))); // nothing to delete: no error
        QCOMPARE(awaitTask(store.readRefreshToken(account("a")))->value(), std::optional<QString>());
        QCOMPARE(awaitTask(store.readRefreshToken(account("b")))->value(), std::optional<QString>("bee"));

        // Bytes that are not UTF-8 read as no token.
        QCOMPARE(awaitTask(m_secrets->write(RefreshTokenStore::keychainService(), account("b"), "\xff\xfe")),
                 SecretStore::Status::ok);
        QCOMPARE(awaitTask(store.readRefreshToken(account("b")))->value(), std::optional<QString>());
    }

    void failuresKeepTheWorkingToken()
    {
        FakeSecretStore secrets;
        RefreshTokenStore store(secrets);
        QVERIFY(awaitTask(store.saveRefreshToken("working", "a@example.com"))->ok());
        secrets.failWrites(SecretStore::Status::accessDenied);
        QCOMPARE(awaitTask(store.saveRefreshToken("new", "a@example.com"))->error().description(),
                 QStringLiteral("Keyring save failed (4)"));
        secrets.failWrites(SecretStore::Status::ok);
        QCOMPARE(awaitTask(store.readRefreshToken("a@example.com"))->value(), std::optional<QString>("working"));
        secrets.failReads(SecretStore::Status::noBackend);
        QCOMPARE(awaitTask(store.readRefreshToken("a@example.com"))->error().description(),
                 QStringLiteral("Keyring read failed (5)"));
    }
};

QTEST_GUILESS_MAIN(RefreshTokenStoreTest)
#include "RefreshTokenStoreTest.moc"
