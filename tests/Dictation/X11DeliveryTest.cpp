// Paste delivery on a real X server (a private Xvfb with openbox and its own session bus with
// the accessibility bus, see private-session.sh) into PasteTarget, a Qt application with a line
// edit and accessibility on.
#include "Dictation/X11TextDelivery.h"
#include "Support/ManualClock.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {
const QString original = QStringLiteral("user's words");
const QByteArray sample("\x00\x01\x02sample", 9);
} // namespace

class X11DeliveryTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void pastesIntoTheFocusedField();
    void focusVerdicts();
    void leadingSpace_data();
    void leadingSpace();
    void secondPasteKeepsTheUsersClipboard();
    void copyMadeMeanwhileStays();
    void emptyClipboardStaysEmpty();
    void copyTextStays();

private:
    void command(const QByteArray &line) { m_target.write(line + '\n'); }
    QJsonObject report();
    QJsonObject waitForLine(const QString &key);
    // The field's text once it equals `text` (waits for the target to catch up).
    void expectField(const QString &text);
    void expectOriginalClipboard();

    ManualClock m_clock;
    std::unique_ptr<X11TextDelivery> m_delivery;
    QProcess m_target;
    qint64 m_pid = 0;
};

QJsonObject X11DeliveryTest::waitForLine(const QString &key)
{
    for (;;) {
        while (m_target.canReadLine()) {
            const QJsonObject line = QJsonDocument::fromJson(m_target.readLine()).object();
            if (line.contains(key))
                return line;
        }
        // Waits with the event loop running: the target may be asking this process for the
        // clipboard meanwhile.
        QSignalSpy output(&m_target, &QProcess::readyReadStandardOutput);
        if (!output.wait(10000))
            return {};
    }
}

QJsonObject X11DeliveryTest::report()
{
    command("report");
    return waitForLine("field");
}

void X11DeliveryTest::expectField(const QString &text)
{
    QTRY_COMPARE(report().value("field").toString(), text);
}

void X11DeliveryTest::expectOriginalClipboard()
{
    const QJsonObject clipboard = report().value("clipboard").toObject();
    QCOMPARE(QByteArray::fromBase64(clipboard.value("text/plain").toString().toLatin1()), original.toUtf8());
    QCOMPARE(QByteArray::fromBase64(clipboard.value("application/x-nuvek-sample").toString().toLatin1()), sample);
}

void X11DeliveryTest::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X display; runs through private-session.sh");
    m_delivery = std::make_unique<X11TextDelivery>(m_clock);
    m_target.setProgram(QStringLiteral(PASTE_TARGET));
    m_target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_target.start();
    QVERIFY(m_target.waitForStarted(10000));
    m_pid = waitForLine("ready").value("ready").toInteger();
    QCOMPARE(m_pid, m_target.processId());
    // The window manager names the active window once it has handled the focus change, which on
    // a loaded machine (the whole suite running at once) can take seconds.
    QTRY_COMPARE_WITH_TIMEOUT(m_delivery->frontmostProcess().value_or(-1), m_pid, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(m_delivery->trusted(), 20000);
}

void X11DeliveryTest::cleanupTestCase()
{
    m_target.closeWriteChannel();
    if (!m_target.waitForFinished(5000))
        m_target.kill();
}

// Each test starts from "hello" with the caret at its end, and the user's clipboard owned by
// the other program, so every snapshot is read over X11.
void X11DeliveryTest::init()
{
    m_clock.advance(ClipboardKeeper::restoreSeconds); // any restore still pending
    command("set " + QByteArray("hello").toBase64() + " 5 0");
    command("original");
    QClipboard *clipboard = QGuiApplication::clipboard();
    QTRY_VERIFY(!clipboard->ownsClipboard() && clipboard->text() == original);
    expectField("hello");
}

void X11DeliveryTest::pastesIntoTheFocusedField()
{
    QTRY_COMPARE(m_delivery->focusAcceptsText(m_pid), FocusVerdict::acceptsText);
    QCOMPARE(m_delivery->needsLeadingSpace(m_pid), SpaceVerdict::space);
    m_delivery->pasteText(QStringLiteral(" world"));
    expectField("hello world");
    QVERIFY(m_delivery->clipboard().restorePending());
    m_clock.advance(ClipboardKeeper::restoreSeconds);
    QVERIFY(!m_delivery->clipboard().restorePending());
    expectOriginalClipboard();
}

void X11DeliveryTest::focusVerdicts()
{
    QTRY_COMPARE(m_delivery->focusAcceptsText(m_pid), FocusVerdict::acceptsText);
    command("button");
    QTRY_COMPARE(m_delivery->focusAcceptsText(m_pid), FocusVerdict::rejectsText);
    QCOMPARE(m_delivery->needsLeadingSpace(m_pid), SpaceVerdict::undetermined);
    // A process that is not on the accessibility bus: nothing can be told.
    QCOMPARE(m_delivery->focusAcceptsText(1), FocusVerdict::undetermined);
    QCOMPARE(m_delivery->needsLeadingSpace(1), SpaceVerdict::undetermined);
}

void X11DeliveryTest::leadingSpace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("selected");
    QTest::addColumn<SpaceVerdict>("verdict");
    QTest::newRow("after a letter") << "hello" << 5 << 0 << SpaceVerdict::space;
    QTest::newRow("after a space") << "hello " << 6 << 0 << SpaceVerdict::noSpace;
    QTest::newRow("after a tab") << "hello\t" << 6 << 0 << SpaceVerdict::noSpace;
    QTest::newRow("empty field") << "" << 0 << 0 << SpaceVerdict::noSpace;
    QTest::newRow("start of a field with text") << "hello" << 0 << 0 << SpaceVerdict::undetermined;
    QTest::newRow("selection looks before its start") << "hello world" << 5 << 6 << SpaceVerdict::space;
    QTest::newRow("selection after a space") << "hello world" << 6 << 5 << SpaceVerdict::noSpace;
}

void X11DeliveryTest::leadingSpace()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(int, selected);
    QFETCH(SpaceVerdict, verdict);
    command("set " + text.toUtf8().toBase64() + ' ' + QByteArray::number(caret) + ' ' + QByteArray::number(selected));
    expectField(text);
    QTRY_COMPARE(m_delivery->needsLeadingSpace(m_pid), verdict);
}

// Two pastes within the restore delay: the second one must not save the first dictated text as
// "the user's clipboard".
void X11DeliveryTest::secondPasteKeepsTheUsersClipboard()
{
    m_delivery->pasteText(QStringLiteral(" one"));
    expectField("hello one");
    m_clock.advance(0.2);
    m_delivery->pasteText(QStringLiteral(" two"));
    expectField("hello one two");
    m_clock.advance(0.4); // the first paste's restore time: the second paste still needs the text
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(" two"));
    m_clock.advance(0.1);
    expectOriginalClipboard();
}

void X11DeliveryTest::copyMadeMeanwhileStays()
{
    m_delivery->pasteText(QStringLiteral(" one"));
    expectField("hello one");
    const quint64 before = m_delivery->clipboard().changeCount();
    command("copy newer words");
    QTRY_VERIFY(m_delivery->clipboard().changeCount() > before);
    m_clock.advance(ClipboardKeeper::restoreSeconds);
    QTRY_COMPARE(QByteArray::fromBase64(report().value("clipboard").toObject().value("text/plain").toString().toLatin1()),
                 QByteArray("newer words"));
}

void X11DeliveryTest::emptyClipboardStaysEmpty()
{
    command("clear");
    QTRY_VERIFY(QGuiApplication::clipboard()->mimeData()->formats().isEmpty());
    m_delivery->pasteText(QStringLiteral(" one"));
    expectField("hello one");
    m_clock.advance(ClipboardKeeper::restoreSeconds);
    QCOMPARE(report().value("clipboard").toObject(), QJsonObject());
}

void X11DeliveryTest::copyTextStays()
{
    m_delivery->pasteText(QStringLiteral(" one"));
    expectField("hello one");
    m_delivery->copyText(QStringLiteral("kept"));
    m_clock.advance(ClipboardKeeper::restoreSeconds);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

QTEST_MAIN(X11DeliveryTest)
#include "X11DeliveryTest.moc"
