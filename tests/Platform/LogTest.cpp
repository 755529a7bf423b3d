#include "Platform/Log.h"

#include <QTest>

Q_LOGGING_CATEGORY(lcLogTest, "app.nuvek.test")

namespace {
QStringList g_messages;
void capture(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_messages << message;
}
}

class LogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void privateValuesAreNeverWrittenInClear()
    {
        const auto previous = qInstallMessageHandler(capture);
        const QString email = QStringLiteral("someone@example.com");
        qCWarning(lcLogTest) << "signed in" << Private(email);
        qCWarning(lcLogTest, "token refresh failed for %s", Private::text());
        qInstallMessageHandler(previous);
        QCOMPARE(g_messages, (QStringList{"signed in <private>", "token refresh failed for <private>"}));
    }
};

QTEST_GUILESS_MAIN(LogTest)
#include "LogTest.moc"
