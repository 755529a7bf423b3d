// The editor on the shared model: reloads when the model moved on behind it, tells the model
// about each change, hands its last edits over when it goes, and gives up the keyboard when its
// page goes out of sight.

#include "DesignSystem/NotchEnvironment.h"
#include "ScratchpadFeature/LinkField.h"
#include "ScratchpadFeature/PadEditor.h"
#include "ScratchpadFeature/PadTextView.h"
#include "ScratchpadFeature/ScratchpadModel.h"
#include "Support/FakeSecretStore.h"
#include "Support/ManualClock.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

QString text(const PadEditor &editor)
{
    return editor.textView()->plainText();
}

} // namespace

class EditorHostTest : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    ManualClock m_clock;
    FakeSecretStore m_secrets;
    std::unique_ptr<ScratchpadModel> m_model;

private Q_SLOTS:
    void init()
    {
        m_model = std::make_unique<ScratchpadModel>(
            ScratchpadModel::Dependencies{m_clock, m_secrets, m_dir.filePath("Nuvek"), "s"});
        QTRY_VERIFY(m_model->isLoaded());
    }
    void cleanup() { m_model.reset(); }

    void twoPanelsOnOneModel()
    {
        PadEditor first(*m_model, {}, {});
        PadEditor second(*m_model, {}, {});
        QCOMPARE(text(first), QString());
        QCOMPARE(first.textView()->textCursor().position(), 0);
        QVERIFY(!first.textView()->document()->isUndoAvailable());

        QTest::keyClicks(first.textView(), "- milk");
        QCOMPARE(first.seen(), m_model->revision());
        QVERIFY(!m_model->isEmpty());

        // The stale editor reloads at its first keystroke and drops it.
        QTest::keyClicks(second.textView(), "x");
        QCOMPARE(text(second), QString(QChar(0xFFFC)) + "milk");
        QCOMPARE(second.seen(), m_model->revision());
        QVERIFY(!second.textView()->document()->isUndoAvailable()); // undo cannot reach past a load
        QTest::keyClick(second.textView(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(second.textView(), "y");
        QCOMPARE(text(second), QString(QChar(0xFFFC)) + "milky");

        // Gaining focus reloads too.
        QVERIFY(first.seen() != m_model->revision());
        QFocusEvent focus(QEvent::FocusIn);
        QApplication::sendEvent(first.textView(), &focus);
        QCOMPARE(text(first), QString(QChar(0xFFFC)) + "milky");
        QCOMPARE(first.seen(), m_model->revision());
    }

    void showingThePageReloads()
    {
        QWidget panel;
        auto *editor = new PadEditor(*m_model, {}, {}, &panel);
        PadEditor other(*m_model, {}, {});
        QTest::keyClicks(other.textView(), "hello");
        QVERIFY(editor->seen() != m_model->revision());
        NotchEnvironment::setPageIsCurrent(&panel, true);
        NotchEnvironment::setIsExpanded(&panel, true);
        QCOMPARE(text(*editor), QString("hello"));
    }

    void hidingThePageTakesTheFocus()
    {
        QWidget panel;
        auto *layout = new QVBoxLayout(&panel);
        auto *editor = new PadEditor(*m_model, {}, {}, &panel);
        layout->addWidget(editor);
        NotchEnvironment::setIsExpanded(&panel, true);
        panel.show();
        QApplication::setActiveWindow(&panel);
        editor->textView()->setFocus();
        QTRY_VERIFY(editor->textView()->hasFocus());
        NotchEnvironment::setIsExpanded(&panel, false);
        QVERIFY(editor->textView()->hasFocus()); // on the next turn of the event loop
        QTRY_VERIFY(!editor->textView()->hasFocus());
    }

    void takingTheEditorDownKeepsItsEdits()
    {
        auto editor = std::make_unique<PadEditor>(*m_model, std::function<void(bool)>{}, std::function<void(const QUrl &)>{});
        QTest::keyClicks(editor->textView(), "[] buy bread");
        const QList<ScratchBlock> shown = editor->textView()->blocks();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].type, ScratchBlock::Kind::todo);
        QVERIFY(m_model->isDirty());
        editor.reset();
        QCOMPARE(m_model->blocks(), shown);
        // The editor is gone: later pulls give nothing and the model keeps what it has.
        QCOMPARE(m_model->currentBlocks(), shown);
    }

    void linkFieldReportsToTheHost()
    {
        QList<bool> reports;
        PadEditor editor(*m_model, [&reports](bool open) { reports.append(open); }, {});
        editor.textView()->setBlocks({ScratchBlock{ScratchBlock::Kind::text, "word", false, {}, {}, {}}});
        editor.resize(600, 300);
        editor.show();
        editor.textView()->selectAll();
        QTest::keyClick(editor.textView(), Qt::Key_K, Qt::ControlModifier);
        QCOMPARE(reports, QList<bool>{true});
        QTest::keyClick(editor.textView()->linkField()->lineEdit(), Qt::Key_Escape);
        QTRY_COMPARE(reports, (QList<bool>{true, false}));
    }
};

QTEST_MAIN(EditorHostTest)
#include "EditorHostTest.moc"
