#include "Platform/SecretServiceStore.h"
#include "Support/FakeSecretStore.h"

#include <QCoro/QCoroTask>
#include <QTest>
#include <QUuid>

#include <memory>

// The same contract cases run against the in-memory fake and against the Secret Service of the
// test session (gnome-keyring on the private bus that scripts/test.sh starts).
namespace {

template<typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

}

class SecretStoreTest : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<SecretStore> makeStore()
    {
        if (QTest::currentDataTag() == QByteArray("fake"))
            return std::make_unique<FakeSecretStore>();
        return std::make_unique<SecretServiceStore>();
    }
    // A fresh service name per test, so runs never see each other's items.
    QString m_service;

private Q_SLOTS:
    void init()
    {
        m_service = QStringLiteral("app.nuvek.test.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (QTest::currentDataTag() == QByteArray("secret service")
            && qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no session bus; run through scripts/test.sh");
    }

    void contract_data()
    {
        QTest::addColumn<int>("unused");
        QTest::newRow("fake") << 0;
        QTest::newRow("secret service") << 0;
    }

    void contract()
    {
        auto store = makeStore();
        using S = SecretStore::Status;

        // Never saved: not found, and deleting it is not an error.
        auto missing = await(store->read(m_service, "a@example.com"));
        QCOMPARE(missing.status, S::notFound);
        QVERIFY(!missing.data);
        QCOMPARE(await(store->remove(m_service, "a@example.com")), S::ok);

        // Bytes come back exactly, including non-ASCII and a plus sign.
        const QByteArray token = QStringLiteral("1//0g+Tök/en=").toUtf8();
        QCOMPARE(await(store->write(m_service, "a@example.com", token)), S::ok);
        auto read = await(store->read(m_service, "a@example.com"));
        QCOMPARE(read.status, S::ok);
        QCOMPARE(read.data.value_or("<none>"), token);

        // A second save replaces the first.
        QCOMPARE(await(store->write(m_service, "a@example.com", "second")), S::ok);
        QCOMPARE(await(store->read(m_service, "a@example.com")).data.value_or("<none>"), QByteArray("second"));

        // Two accounts under one service are separate items.
        QCOMPARE(await(store->write(m_service, "b@example.com", "bee")), S::ok);
        QCOMPARE(await(store->remove(m_service, "a@example.com")), S::ok);
        QCOMPARE(await(store->read(m_service, "a@example.com")).status, S::notFound);
        QCOMPARE(await(store->read(m_service, "b@example.com")).data.value_or("<none>"), QByteArray("bee"));
        // The same account under another service is another item.
        QCOMPARE(await(store->read(m_service + ".other", "b@example.com")).status, S::notFound);

        QCOMPARE(await(store->remove(m_service, "b@example.com")), S::ok);
    }

    // A remove queued right before a write of the same item never deletes the new secret.
    void removeThenWriteKeepsTheWrite_data() { contract_data(); }
    void removeThenWriteKeepsTheWrite()
    {
        auto store = makeStore();
        auto removal = store->remove(m_service, "c@example.com");
        auto write = store->write(m_service, "c@example.com", "new");
        QCOMPARE(await(std::move(removal)), SecretStore::Status::ok);
        QCOMPARE(await(std::move(write)), SecretStore::Status::ok);
        QCOMPARE(await(store->read(m_service, "c@example.com")).data.value_or("<none>"), QByteArray("new"));
        await(store->remove(m_service, "c@example.com"));
    }
};

QTEST_GUILESS_MAIN(SecretStoreTest)
#include "SecretStoreTest.moc"
