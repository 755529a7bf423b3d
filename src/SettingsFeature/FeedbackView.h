#pragma once

#include "Domain/Result.h"
#include "Platform/Clock.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QShortcut;

// What a feedback message is about, in the order of the kind control's segments.
enum class FeedbackKind { problem, idea, question };
size_t qHash(FeedbackKind kind, size_t seed = 0);

QList<FeedbackKind> allFeedbackKinds();
// The segment label: "Problem", "Idea", "Question".
QString rawValue(FeedbackKind kind);
// The kind whose label is exactly `raw`, or none.
std::optional<FeedbackKind> feedbackKindFromRaw(const QString &raw);
// What the empty text editor suggests for the kind.
QString feedbackPlaceholder(FeedbackKind kind);

// Sends one message: the kind, the text with white space trimmed from both ends, and whether to
// attach diagnostics. Gives the identifier the report server gave the message, or a failure whose
// text the form shows as the reason. Called on the main thread.
using FeedbackSend = std::function<QCoro::Task<Result<QString>>(FeedbackKind kind, QString text, bool includeDiagnostics)>;

// The form of the feedback window: the kind control, the text editor with the kind's
// placeholder, "Include diagnostics" with an explanation behind an info button, the support
// address, "Cancel" (Escape) and "Send" (Return).
//
// "Send" is disabled while a send runs and while the text is empty once trimmed. A send that
// fails keeps everything, renames the button "Try Again" and shows why in red above the buttons
// ("Not sent: " and the failure's text) until the next send starts. A send that succeeds hides the form
// (it keeps its place) and shows the confirmation with the identifier for 3 s on the Clock; then
// the text is emptied and focused again, and the kind and the checkbox stay as they were. A send
// keeps running when the window closes or the view goes; it then changes nothing.
class FeedbackView : public QWidget
{
    Q_OBJECT
public:
    FeedbackView(FeedbackSend send, std::function<void()> close, Clock &clock, QWidget *parent = nullptr);
    ~FeedbackView() override;

    static constexpr double confirmationSeconds = 3;

    FeedbackKind kind() const { return m_kind; }
    void setKind(FeedbackKind kind);
    QString text() const;
    bool includesDiagnostics() const;
    bool isSending() const { return m_sending; }
    bool hasFailed() const { return m_failed; }
    const std::optional<QString> &sentID() const { return m_sentID; }
    // Whether the explanation of the diagnostics is open.
    bool showsDiagnostics() const;

    // The parts, as the user meets them.
    QAbstractButton *kindButton(FeedbackKind kind) const;
    QPlainTextEdit *editor() const { return m_editor; }
    QCheckBox *diagnosticsBox() const { return m_diagnostics; }
    QAbstractButton *infoButton() const { return m_info; }
    QWidget *diagnosticsPopup() const { return m_popup; } // null until first opened
    QLabel *addressLabel() const { return m_address; }
    QLabel *failureLabel() const { return m_failure; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *sendButton() const { return m_send; }
    QWidget *form() const { return m_form; }
    QWidget *confirmation() const { return m_confirmation; }
    QLabel *idLabel() const { return m_idLabel; }

private:
    static QCoro::Task<> run(QPointer<FeedbackView> view, FeedbackSend send, FeedbackKind kind, QString text,
                             bool includeDiagnostics);
    void startSend();
    void sendFailed(const QString &reason);
    void sendSucceeded(const QString &id);
    void confirmationEnded();
    void openDiagnosticsInfo();
    void refresh();

    FeedbackSend m_sendOperation;
    std::function<void()> m_close;
    Clock &m_clock;

    FeedbackKind m_kind = FeedbackKind::problem;
    bool m_sending = false;
    bool m_failed = false;
    std::optional<QString> m_sentID;
    ClockTimer m_confirmationTimer;

    QWidget *m_form;
    QButtonGroup *m_kinds;
    QPlainTextEdit *m_editor;
    QCheckBox *m_diagnostics;
    QAbstractButton *m_info;
    QWidget *m_popup = nullptr;
    QLabel *m_address;
    QLabel *m_failure;
    QPushButton *m_cancel;
    QPushButton *m_send;
    QWidget *m_confirmation;
    QLabel *m_idLabel;
};
