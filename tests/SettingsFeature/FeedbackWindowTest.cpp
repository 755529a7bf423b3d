#include "DesignSystem/FrontWindow.h"
#include "SettingsFeature/FeedbackWindowController.h"
#include "Support/ManualClock.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QQueue>
#include <QTest>

Q_DECLARE_METATYPE(std::optional<FeedbackKind>)

namespace {

// The send operation, scripted: every call is recorded and takes one second of the clock, then
// ends with the next outcome (a failure when none is queued).
struct ScriptedSend
{
    struct Call
    {
        FeedbackKind kind;
        QString text;
        bool diagnostics;
    };
    ManualClock &clock;
    QList<Call> calls;
    QQueue<Result<QString>> outcomes;

    FeedbackSend operation()
    {
        return [this](FeedbackKind kind, QString text, bool diagnostics) { return run(kind, std::move(text), diagnostics); };
    }
    QCoro::Task<Result<QString>> run(FeedbackKind kind, QString text, bool diagnostics)
    {
        calls.append({kind, text, diagnostics});
        co_await clock.sleep(1);
        if (outcomes.isEmpty())
            co_return Failure<QString>{QStringLiteral("offline")};
        co_return outcomes.dequeue();
    }
};

struct FeedbackRig
{
    ManualClock clock;
    FrontWindow front;
    ScriptedSend send{clock, {}, {}};
    FeedbackWindowController controller{send.operation(), front, clock};

    // Shows the window and waits until it has the keyboard.
    FeedbackView *show()
    {
        controller.show();
        if (!QTest::qWaitForWindowActive(controller.window()))
            return nullptr;
        return controller.view();
    }
};

void click(QAbstractButton *button)
{
    QVERIFY(button);
    QVERIFY2(button->isVisible(), qPrintable(button->text()));
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}

// What the editor shows in place of text: its placeholder, only while it holds nothing at all.
QString shownPlaceholder(const FeedbackView *view)
{
    return view->editor()->document()->isEmpty() ? view->editor()->placeholderText() : QString();
}

} // namespace

class FeedbackWindowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kindFromRaw_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<std::optional<FeedbackKind>>("kind");
        QTest::newRow("Problem") << "Problem" << std::optional(FeedbackKind::problem);
        QTest::newRow("Idea") << "Idea" << std::optional(FeedbackKind::idea);
        QTest::newRow("Question") << "Question" << std::optional(FeedbackKind::question);
        QTest::newRow("lower case") << "idea" << std::optional<FeedbackKind>();
        QTest::newRow("empty") << "" << std::optional<FeedbackKind>();
    }
    void kindFromRaw()
    {
        QFETCH(QString, raw);
        QFETCH(std::optional<FeedbackKind>, kind);
        QCOMPARE(feedbackKindFromRaw(raw), kind);
        if (kind)
            QCOMPARE(rawValue(*kind), raw);
    }

    void freshForm()
    {
        FeedbackRig rig;
        FeedbackView *view = rig.show();
        QVERIFY(view);
        QWidget *window = rig.controller.window();
        QCOMPARE(window->windowTitle(), QStringLiteral("Send Feedback"));
        QCOMPARE(window->size(), QSize(500, 340));
        QCOMPARE(window->minimumSize(), window->maximumSize()); // not resizable
        QVERIFY(window->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(window->windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(window->windowFlags() & Qt::FramelessWindowHint));

        QStringList segments;
        for (FeedbackKind kind : allFeedbackKinds())
            segments << view->kindButton(kind)->text();
        QCOMPARE(segments, QStringList({"Problem", "Idea", "Question"}));
        // Segments of equal width (the layout hands a left-over pixel to one of them).
        QList<int> widths;
        for (FeedbackKind kind : allFeedbackKinds())
            widths << view->kindButton(kind)->width();
        std::sort(widths.begin(), widths.end());
        QVERIFY2(widths.last() - widths.first() <= 1, qPrintable(QString::number(widths.last() - widths.first())));
        QCOMPARE(widths[0] + widths[1] + widths[2], view->form()->width());
        QVERIFY(view->kindButton(FeedbackKind::problem)->isChecked());
        QCOMPARE(view->diagnosticsBox()->text(), QStringLiteral("Include diagnostics"));
        QVERIFY(view->diagnosticsBox()->isChecked());
        QCOMPARE(view->addressLabel()->text(), QStringLiteral("To support@nuvek.app"));
        QCOMPARE(view->cancelButton()->text(), QStringLiteral("Cancel"));
        QCOMPARE(view->sendButton()->text(), QStringLiteral("Send"));
        QVERIFY(!view->sendButton()->isEnabled());
        QCOMPARE(QApplication::focusWidget(), view->editor());
        QCOMPARE(shownPlaceholder(view), QStringLiteral("What happened, and what did you expect?"));
        QVERIFY(!view->confirmation()->isVisible());
    }

    void placeholderAndSendFollowTheText()
    {
        FeedbackRig rig;
        FeedbackView *view = rig.show();
        QVERIFY(view);
        // Switching the kind while the text is empty changes the placeholder at once.
        click(view->kindButton(FeedbackKind::idea));
        QCOMPARE(view->kind(), FeedbackKind::idea);
        QCOMPARE(shownPlaceholder(view), QStringLiteral("What would make Nuvek better for you?"));
        click(view->kindButton(FeedbackKind::question));
        QCOMPARE(shownPlaceholder(view), QStringLiteral("What do you want to know?"));
        QVERIFY(!view->kindButton(FeedbackKind::idea)->isChecked());

        // Only white space: not empty, so no placeholder, but nothing to send either.
        QTest::keyClicks(view->editor(), QStringLiteral("  "));
        QTest::keyClick(view->editor(), Qt::Key_Return);
        QCOMPARE(view->text(), QStringLiteral("  \n"));
        QCOMPARE(shownPlaceholder(view), QString());
        QVERIFY(!view->sendButton()->isEnabled());
        QTest::keyClicks(view->editor(), QStringLiteral("x"));
        QVERIFY(view->sendButton()->isEnabled());
        QTest::keyClick(view->editor(), Qt::Key_Backspace);
        QVERIFY(!view->sendButton()->isEnabled());
        QVERIFY(rig.send.calls.isEmpty());
    }

    void sendFailRetryConfirm()
    {
        FeedbackRig rig;
        FeedbackView *view = rig.show();
        QVERIFY(view);
        click(view->kindButton(FeedbackKind::idea));
        view->editor()->setFocus();
        QTest::keyClicks(view->editor(), QStringLiteral("  Dark mode"));
        QTest::keyClick(view->editor(), Qt::Key_Return); // a line break, not a send
        QTest::keyClicks(view->editor(), QStringLiteral("please "));
        QTest::keyClick(view->editor(), Qt::Key_Return);
        QVERIFY(rig.send.calls.isEmpty());

        // Sending: the button is disabled until the send ends; the text goes trimmed.
        click(view->sendButton());
        QCOMPARE(rig.send.calls.size(), 1);
        QCOMPARE(rig.send.calls[0].kind, FeedbackKind::idea);
        QCOMPARE(rig.send.calls[0].text, QStringLiteral("Dark mode\nplease"));
        QCOMPARE(rig.send.calls[0].diagnostics, true);
        QVERIFY(view->isSending());
        QVERIFY(!view->sendButton()->isEnabled());
        click(view->sendButton());
        QCOMPARE(rig.send.calls.size(), 1);

        // A failure keeps everything, says why above the buttons and offers to try again.
        QVERIFY(!view->failureLabel()->isVisible());
        rig.clock.advance(1);
        QVERIFY(view->hasFailed());
        QCOMPARE(view->sendButton()->text(), QStringLiteral("Try Again"));
        QVERIFY(view->sendButton()->isEnabled());
        QCOMPARE(view->text(), QStringLiteral("  Dark mode\nplease \n"));
        QCOMPARE(view->kind(), FeedbackKind::idea);
        QVERIFY(view->form()->isVisible());
        QVERIFY(view->failureLabel()->isVisible());
        QCOMPARE(view->failureLabel()->text(), QStringLiteral("Not sent: offline"));

        // Trying again fails again with another reason: the old one goes while the send runs.
        rig.send.outcomes.enqueue(Failure<QString>{QStringLiteral("This build has no report server.")});
        click(view->sendButton());
        QVERIFY(!view->failureLabel()->isVisible());
        rig.clock.advance(1);
        QCOMPARE(view->failureLabel()->text(), QStringLiteral("Not sent: This build has no report server."));
        QVERIFY(view->failureLabel()->isVisible());

        // The retry succeeds: the confirmation shows the identifier for three seconds.
        click(view->diagnosticsBox());
        rig.send.outcomes.enqueue(QStringLiteral("FB-2041"));
        click(view->sendButton());
        QCOMPARE(rig.send.calls.size(), 3);
        QCOMPARE(rig.send.calls[2].diagnostics, false);
        rig.clock.advance(1);
        QCOMPARE(view->sentID(), std::optional<QString>(QStringLiteral("FB-2041")));
        QVERIFY(view->confirmation()->isVisible());
        QVERIFY(!view->form()->isVisible());
        QCOMPARE(view->idLabel()->text(), QStringLiteral("ID FB-2041"));
        QVERIFY(view->idLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(!view->sendButton()->isEnabled());
        QTest::keyClick(rig.controller.window(), Qt::Key_Return);
        QCOMPARE(rig.send.calls.size(), 3);

        rig.clock.advance(FeedbackView::confirmationSeconds - 0.01);
        QVERIFY(view->confirmation()->isVisible());
        rig.clock.advance(0.01);
        QVERIFY(!view->confirmation()->isVisible());
        QVERIFY(view->form()->isVisible());
        QCOMPARE(view->text(), QString());
        QCOMPARE(QApplication::focusWidget(), view->editor());
        QCOMPARE(view->sendButton()->text(), QStringLiteral("Send"));
        QVERIFY(!view->sendButton()->isEnabled());
        QVERIFY(!view->isSending());
        QVERIFY(!view->failureLabel()->isVisible());
        // The kind and the checkbox stay as they were for the message just sent.
        QCOMPARE(view->kind(), FeedbackKind::idea);
        QVERIFY(!view->diagnosticsBox()->isChecked());
        QVERIFY(rig.controller.window()->isVisible());
    }

    void keyboard()
    {
        FeedbackRig rig;
        FeedbackView *view = rig.show();
        QVERIFY(view);
        QWidget *window = rig.controller.window();

        // Return does nothing while Send is disabled.
        view->diagnosticsBox()->setFocus();
        QTest::keyClick(view->diagnosticsBox(), Qt::Key_Return);
        QVERIFY(rig.send.calls.isEmpty());
        QVERIFY(!view->isSending());

        // With text, Return sends from anywhere but the text editor.
        view->editor()->setPlainText(QStringLiteral("Crash on wake"));
        view->diagnosticsBox()->setFocus();
        QTest::keyClick(view->diagnosticsBox(), Qt::Key_Return);
        QCOMPARE(rig.send.calls.size(), 1);
        QCOMPARE(rig.send.calls[0].text, QStringLiteral("Crash on wake"));

        // Escape closes the window, whatever has the focus.
        view->editor()->setFocus();
        QTest::keyClick(view->editor(), Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        // The send that was running finishes against the closed form.
        rig.clock.advance(1);
        QVERIFY(view->hasFailed());
    }

    void showKeepsAnOpenFormAndRenewsAClosedOne()
    {
        FeedbackRig rig;
        FeedbackView *view = rig.show();
        QVERIFY(view);
        QWidget *window = rig.controller.window();
        click(view->kindButton(FeedbackKind::question));
        click(view->diagnosticsBox());
        QTest::keyClicks(view->editor(), QStringLiteral("Where is the log?"));

        // Shown again while open: the same window with everything in it.
        QVERIFY(QTest::qWaitForWindowActive(window));
        rig.controller.show();
        QCOMPARE(rig.controller.window(), window);
        QCOMPARE(rig.controller.view(), view);
        QCOMPARE(view->text(), QStringLiteral("Where is the log?"));
        QCOMPARE(view->kind(), FeedbackKind::question);
        QVERIFY(!view->diagnosticsBox()->isChecked());

        // A send is running when Cancel closes the window.
        rig.send.outcomes.enqueue(QStringLiteral("FB-1"));
        click(view->sendButton());
        click(view->cancelButton());
        QVERIFY(!window->isVisible());

        // Shown after closing: a fresh window with an empty form; the closed one is gone.
        const QPointer<FeedbackView> closedForm(view);
        const QPointer<QWidget> closedWindow(window);
        FeedbackView *fresh = rig.show();
        QVERIFY(fresh);
        QVERIFY(!closedForm);
        QVERIFY(!closedWindow);
        QCOMPARE(fresh->text(), QString());
        QCOMPARE(fresh->kind(), FeedbackKind::problem);
        QVERIFY(fresh->kindButton(FeedbackKind::problem)->isChecked());
        QVERIFY(fresh->diagnosticsBox()->isChecked());
        QCOMPARE(fresh->sendButton()->text(), QStringLiteral("Send"));

        // The old send ends and leaves the new form alone.
        rig.clock.advance(1);
        QVERIFY(!fresh->sentID());
        QVERIFY(!fresh->isSending());
        QVERIFY(fresh->form()->isVisible());
        rig.clock.advance(FeedbackView::confirmationSeconds);
        QCOMPARE(rig.clock.pending(), 0);
    }

    void diagnosticsExplained()
    {
        FeedbackRig rig;
        FeedbackView *view = rig.show();
        QVERIFY(view);
        QVERIFY(!view->showsDiagnostics());
        click(view->infoButton());
        QVERIFY(view->showsDiagnostics());
        QStringList texts;
        for (const QLabel *label : view->diagnosticsPopup()->findChildren<QLabel *>())
            texts << label->text();
        QCOMPARE(texts, QStringList({
                            "Sent with your message",
                            "App and system version, computer model, language, which permissions are on, and "
                            "how many Calendar accounts are connected.",
                            "Never sent",
                            "Your notes, calendar events, and app or website names.",
                        }));
        // It opens above the button.
        const QRect popup = view->diagnosticsPopup()->geometry();
        QVERIFY(popup.bottom() < view->infoButton()->mapToGlobal(QPoint(0, 0)).y());
        QCOMPARE(popup.width(), 260 + 2 * 14);
        QTest::keyClick(view->diagnosticsPopup(), Qt::Key_Escape);
        QVERIFY(!view->showsDiagnostics());
        QVERIFY(rig.controller.window()->isVisible());
    }
};

QTEST_MAIN(FeedbackWindowTest)
#include "FeedbackWindowTest.moc"
