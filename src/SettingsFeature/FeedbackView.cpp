#include "SettingsFeature/FeedbackView.h"

#include "DesignSystem/Symbols.h"
#include "DesignSystem/Tokens.h"
#include "SettingsFeature/ProductInfo.h"
#include "SettingsFeature/SettingsForm.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

constexpr int largeControlHeight = 28;
constexpr qreal editorRadius = 8;
constexpr int popupTextWidth = 260;
constexpr int popupPadding = 14;

QColor withAlpha(QColor c, float alpha)
{
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

// The editor's rounded, half-transparent background with a hairline along its edge.
class EditorFrame : public QWidget
{
public:
    explicit EditorFrame(QWidget *parent)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), editorRadius, editorRadius);
        p.fillPath(box, withAlpha(palette().color(QPalette::Base), 0.5f));
        const bool dark = SettingsStyle::isDark(palette());
        p.setPen(QPen(withAlpha(palette().color(QPalette::WindowText), dark ? 0.2f : 0.15f), 1));
        p.drawPath(box);
    }
};

// A borderless button showing "info.circle" in the secondary colour.
class InfoButton : public QAbstractButton
{
public:
    explicit InfoButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setToolTip(QStringLiteral("What the diagnostics hold"));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor color = SettingsStyle::color(palette(), SettingsStyle::Tone::secondary);
        Symbols::paint(p, QRectF(rect()), QStringLiteral("info.circle"), 16, isDown() ? withAlpha(color, 0.6f) : color);
    }
};

// "checkmark.circle.fill" as a white check mark on a green disc.
class CheckBadge : public QWidget
{
public:
    explicit CheckBadge(int side, QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(SettingsStyle::isDark(palette()) ? QColor(0x30, 0xd1, 0x58) : QColor(0x34, 0xc7, 0x59));
        p.drawEllipse(disc);
        const qreal s = disc.width();
        QPainterPath check;
        check.moveTo(disc.left() + 0.28 * s, disc.top() + 0.52 * s);
        check.lineTo(disc.left() + 0.44 * s, disc.top() + 0.67 * s);
        check.lineTo(disc.left() + 0.72 * s, disc.top() + 0.36 * s);
        p.setPen(QPen(Qt::white, s * 0.09, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
    }
};

QLabel *wrappedLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

// The explanation behind the info button: a small window that closes on any click outside it
// or on Escape.
QWidget *makeDiagnosticsPopup(QWidget *parent)
{
    auto *popup = new QFrame(parent, Qt::Popup);
    popup->setFrameShape(QFrame::StyledPanel);
    popup->setFont(NotchFont::style(TextStyle::body)); // a window of its own inherits no font
    auto *column = new QVBoxLayout(popup);
    column->setContentsMargins(popupPadding, popupPadding, popupPadding, popupPadding);
    column->setSpacing(8);
    const QFont headline = NotchFont::style(TextStyle::headline);
    const QFont body = NotchFont::style(TextStyle::body);
    column->addWidget(wrappedLabel(QStringLiteral("Sent with your message"), headline, popup));
    column->addWidget(wrappedLabel(QStringLiteral("App and system version, computer model, language, which "
                                                  "permissions are on, and how many Calendar accounts are "
                                                  "connected."),
                                   body, popup));
    column->addSpacing(4);
    column->addWidget(wrappedLabel(QStringLiteral("Never sent"), headline, popup));
    column->addWidget(wrappedLabel(QStringLiteral("Your notes, calendar events, and app or website names."), body, popup));
    popup->setFixedWidth(popupTextWidth + 2 * popupPadding);
    popup->setFixedHeight(popup->heightForWidth(popup->width()));
    return popup;
}

} // namespace

size_t qHash(FeedbackKind kind, size_t seed)
{
    return ::qHash(int(kind), seed);
}

QList<FeedbackKind> allFeedbackKinds()
{
    return {FeedbackKind::problem, FeedbackKind::idea, FeedbackKind::question};
}

QString rawValue(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::problem: return QStringLiteral("Problem");
    case FeedbackKind::idea: return QStringLiteral("Idea");
    case FeedbackKind::question: return QStringLiteral("Question");
    }
    return {};
}

std::optional<FeedbackKind> feedbackKindFromRaw(const QString &raw)
{
    for (FeedbackKind kind : allFeedbackKinds()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString feedbackPlaceholder(FeedbackKind kind)
{
    switch (kind) {
    case FeedbackKind::problem: return QStringLiteral("What happened, and what did you expect?");
    case FeedbackKind::idea: return QStringLiteral("What would make Nuvek better for you?");
    case FeedbackKind::question: return QStringLiteral("What do you want to know?");
    }
    return {};
}

FeedbackView::FeedbackView(FeedbackSend send, std::function<void()> close, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_sendOperation(std::move(send))
    , m_close(std::move(close))
    , m_clock(clock)
    , m_form(new QWidget(this))
    , m_kinds(new QButtonGroup(this))
    , m_editor(new QPlainTextEdit)
    , m_diagnostics(new QCheckBox(QStringLiteral("Include diagnostics")))
    , m_info(new InfoButton(nullptr))
    , m_address(new ToneLabel(QStringLiteral("To ") + ProductInfo::supportAddress(), NotchFont::style(TextStyle::callout),
                              SettingsStyle::Tone::secondary))
    , m_failure(new ToneLabel(QString(), NotchFont::style(TextStyle::callout), SettingsStyle::Tone::red))
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_send(new QPushButton(QStringLiteral("Send")))
    , m_confirmation(new QWidget(this))
    , m_idLabel(new ToneLabel(QString(), NotchFont::style(TextStyle::body), SettingsStyle::Tone::secondary))
{
    setFont(NotchFont::style(TextStyle::body));
    auto *overlay = new QGridLayout(this);
    overlay->setContentsMargins(20, 20, 20, 20);
    overlay->addWidget(m_form, 0, 0);
    overlay->addWidget(m_confirmation, 0, 0, Qt::AlignCenter);

    auto *column = new QVBoxLayout(m_form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    // The kind control: one segment per kind, all as wide as each other.
    auto *segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_kinds->setExclusive(true);
    for (FeedbackKind kind : allFeedbackKinds()) {
        auto *segment = new QPushButton(rawValue(kind), m_form);
        segment->setCheckable(true);
        segment->setAutoDefault(false);
        segment->setMinimumHeight(largeControlHeight);
        segment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        m_kinds->addButton(segment, int(kind));
        segments->addWidget(segment, 1);
    }
    connect(m_kinds, &QButtonGroup::idClicked, this, [this](int id) { setKind(FeedbackKind(id)); });
    column->addLayout(segments);

    // The text editor on its rounded background; the placeholder shows while it is empty.
    auto *frame = new EditorFrame(m_form);
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(9, 4, 9, 4);
    m_editor->setParent(frame);
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(NotchFont::style(TextStyle::body));
    m_editor->setTabChangesFocus(true);
    m_editor->viewport()->setAutoFillBackground(false);
    QPalette editorPalette = m_editor->palette();
    editorPalette.setColor(QPalette::Base, Qt::transparent);
    editorPalette.setColor(QPalette::PlaceholderText, SettingsStyle::color(palette(), SettingsStyle::Tone::tertiary));
    m_editor->setPalette(editorPalette);
    frameLayout->addWidget(m_editor);
    connect(m_editor, &QPlainTextEdit::textChanged, this, &FeedbackView::refresh);
    column->addWidget(frame, 1);

    // Include diagnostics, and what they hold.
    auto *diagnosticsRow = new QHBoxLayout;
    diagnosticsRow->setSpacing(6);
    m_diagnostics->setParent(m_form);
    m_diagnostics->setChecked(true);
    m_info->setParent(m_form);
    connect(m_info, &QAbstractButton::clicked, this, &FeedbackView::openDiagnosticsInfo);
    diagnosticsRow->addWidget(m_diagnostics);
    diagnosticsRow->addWidget(m_info);
    diagnosticsRow->addStretch(1);
    column->addLayout(diagnosticsRow);

    // Why the last send failed, shown only then.
    m_failure->setParent(m_form);
    m_failure->setWordWrap(true);
    m_failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failure->hide();
    column->addWidget(m_failure);

    // To the support address, Cancel and Send.
    auto *buttons = new QHBoxLayout;
    m_address->setParent(m_form);
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_cancel->setParent(m_form);
    m_send->setParent(m_form);
    for (QPushButton *b : {m_cancel, m_send}) {
        b->setAutoDefault(false);
        b->setMinimumHeight(largeControlHeight);
    }
    // Drawn as the default button; Return reaches it through the shortcut below.
    m_send->setDefault(true);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    connect(m_send, &QPushButton::clicked, this, &FeedbackView::startSend);
    buttons->addWidget(m_address);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);
    column->addLayout(buttons);

    // The confirmation over the hidden form.
    auto *confirmationColumn = new QVBoxLayout(m_confirmation);
    confirmationColumn->setContentsMargins(0, 0, 0, 0);
    confirmationColumn->setSpacing(10);
    auto *badge = new CheckBadge(44, m_confirmation);
    auto *thanks = new QLabel(m_confirmation);
    thanks->setTextFormat(Qt::PlainText);
    thanks->setText(QStringLiteral("We reply within 24 hours."));
    thanks->setFont(NotchFont::style(TextStyle::title3));
    m_idLabel->setParent(m_confirmation);
    m_idLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    confirmationColumn->addWidget(badge, 0, Qt::AlignHCenter);
    confirmationColumn->addWidget(thanks, 0, Qt::AlignHCenter);
    confirmationColumn->addWidget(m_idLabel, 0, Qt::AlignHCenter);
    m_confirmation->hide();

    // Escape is Cancel and Return is Send, wherever the focus is in the window. The text editor
    // keeps Return for its line breaks, as multi-line editors do.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, m_cancel, &QPushButton::click);
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *confirm = new QShortcut(QKeySequence(key), this);
        connect(confirm, &QShortcut::activated, this, [this] {
            if (m_send->isEnabled())
                m_send->click();
        });
    }

    m_editor->setFocus();
    refresh();
}

FeedbackView::~FeedbackView() = default;

void FeedbackView::setKind(FeedbackKind kind)
{
    m_kind = kind;
    refresh();
}

QString FeedbackView::text() const
{
    return m_editor->toPlainText();
}

bool FeedbackView::includesDiagnostics() const
{
    return m_diagnostics->isChecked();
}

bool FeedbackView::showsDiagnostics() const
{
    return m_popup && m_popup->isVisible();
}

QAbstractButton *FeedbackView::kindButton(FeedbackKind kind) const
{
    return m_kinds->button(int(kind));
}

void FeedbackView::refresh()
{
    if (QAbstractButton *segment = m_kinds->button(int(m_kind)); segment && !segment->isChecked())
        segment->setChecked(true);
    m_editor->setPlaceholderText(feedbackPlaceholder(m_kind));
    m_send->setText(m_failed ? QStringLiteral("Try Again") : QStringLiteral("Send"));
    m_send->setEnabled(!m_sending && !text().trimmed().isEmpty());
    // While a retry runs the reason is hidden but keeps its place, so the editor does not jump.
    QSizePolicy failurePolicy = m_failure->sizePolicy();
    failurePolicy.setRetainSizeWhenHidden(m_failed);
    m_failure->setSizePolicy(failurePolicy);
    m_failure->setVisible(m_failed && !m_sending);
    // The form keeps its place under the confirmation, so nothing moves.
    m_form->setVisible(!m_sentID);
    m_confirmation->setVisible(m_sentID.has_value());
}

void FeedbackView::startSend()
{
    if (m_sending || text().trimmed().isEmpty())
        return;
    m_sending = true;
    refresh();
    run(QPointer<FeedbackView>(this), m_sendOperation, m_kind, text().trimmed(), includesDiagnostics());
}

QCoro::Task<> FeedbackView::run(QPointer<FeedbackView> view, FeedbackSend send, FeedbackKind kind, QString text,
                                bool includeDiagnostics)
{
    // Not tied to the window: a send runs to its end, and a form that has gone meanwhile is
    // left alone.
    std::optional<Result<QString>> result;
    if (send)
        result.emplace(co_await send(kind, std::move(text), includeDiagnostics));
    else
        result.emplace(Failure<QString>{QStringLiteral("Nothing sends feedback.")});
    if (!view)
        co_return;
    if (*result)
        view->sendSucceeded(result->value());
    else
        view->sendFailed(result->error());
}

void FeedbackView::sendFailed(const QString &reason)
{
    m_failed = true;
    m_sending = false;
    const QString why = reason.trimmed();
    m_failure->setText(why.isEmpty() ? QStringLiteral("Not sent.") : QStringLiteral("Not sent: ") + why);
    refresh();
}

void FeedbackView::sendSucceeded(const QString &id)
{
    m_failed = false;
    m_sentID = id;
    m_idLabel->setText(QStringLiteral("ID ") + id);
    m_confirmationTimer = m_clock.after(confirmationSeconds, [this] { confirmationEnded(); });
    refresh();
}

void FeedbackView::confirmationEnded()
{
    m_editor->clear();
    m_sentID.reset();
    m_sending = false;
    refresh();
    m_editor->setFocus();
}

void FeedbackView::openDiagnosticsInfo()
{
    if (!m_popup)
        m_popup = makeDiagnosticsPopup(this);
    // Above the button, centred on it, kept on the screen.
    const QPoint anchor = m_info->mapToGlobal(QPoint(m_info->width() / 2, 0));
    QRect place(QPoint(0, 0), m_popup->size());
    place.moveBottom(anchor.y() - 4);
    place.moveLeft(anchor.x() - place.width() / 2);
    if (QScreen *screen = m_info->screen()) {
        const QRect area = screen->availableGeometry();
        if (place.top() < area.top())
            place.moveTop(m_info->mapToGlobal(QPoint(0, m_info->height())).y() + 4);
        place.moveLeft(std::clamp(place.left(), area.left(), std::max(area.left(), area.right() - place.width())));
    }
    m_popup->move(place.topLeft());
    m_popup->show();
}
