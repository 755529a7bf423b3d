#include "TimerFeature/FocusPanel.h"

#include "DesignSystem/ClockText.h"
#include "DesignSystem/Motion.h"
#include "DesignSystem/NotchEnvironment.h"
#include "DesignSystem/NotchPreferences.h"
#include "DesignSystem/SpringAnimator.h"
#include "DesignSystem/Tokens.h"
#include "TimerFeature/DurationText.h"
#include "TimerFeature/SessionTimeline.h"
#include "TimerFeature/TimerClockFace.h"
#include "TimerFeature/TimerControls.h"
#include "TimerFeature/TimerFormModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

QColor timerRed()
{
    static const QColor red = QColor::fromRgbF(1.0f, 0.271f, 0.227f, 1.0f);
    return red;
}

namespace {

constexpr int chipsHeight = 24;
const QString idleHelp = QStringLiteral("Click to type a time, for example 1h 22m 32s");

bool isTextInput(const QWidget *w)
{
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w)
        || qobject_cast<const QPlainTextEdit *>(w);
}

} // namespace

FocusPanel::FocusPanel(TimerSectionEnvironment environment, QList<TimerChip> chips, QWidget *parent)
    : QWidget(parent)
    , m_env(environment)
    , m_chips(std::move(chips))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(panelHeight);

    // The clock row fills the whole panel; the chips row lies over its top.
    m_clockRow = new QWidget(this);
    auto *row = new QHBoxLayout(m_clockRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    row->addStretch(1);

    m_face = new TimerClockFace([this] { return clockText(); }, [this] { beginTyping(); }, m_clockRow);
    m_field = new QLineEdit(m_clockRow);
    m_field->setFrame(false);
    m_field->setFont(TimerClockFace::clockFont());
    m_field->setFixedHeight(TimerClockFace::height);
    m_field->setTextMargins(0, 0, 0, 0);
    m_field->setContentsMargins(0, 0, 0, 0);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_field->setAutoFillBackground(false);
    m_field->hide();
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        recolourField();
        fitField();
    });
    row->addWidget(m_face, 0, Qt::AlignVCenter);
    row->addWidget(m_field, 0, Qt::AlignVCenter);

    m_start = new TimerControls::RoundButton(QStringLiteral("play.fill"), NotchColor::accent, TimerControls::withOpacity(NotchColor::accent, 0.24),
                              QStringLiteral("Start focus"), m_clockRow);
    connect(m_start, &QAbstractButton::clicked, this, &FocusPanel::start);
    row->addWidget(m_start, 0, Qt::AlignVCenter);

    m_sessionControls = new QWidget(m_clockRow);
    auto *controls = new QHBoxLayout(m_sessionControls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(10);
    m_pauseResume = new TimerControls::RoundButton(QStringLiteral("pause.fill"), Qt::white, TimerControls::whiteAt(0.16), QStringLiteral("Pause"),
                                    m_sessionControls);
    m_end = new TimerControls::RoundButton(QStringLiteral("stop.fill"), timerRed(), TimerControls::withOpacity(timerRed(), 0.24),
                            QStringLiteral("End"), m_sessionControls);
    controls->addWidget(m_pauseResume);
    controls->addWidget(m_end);
    connect(m_pauseResume, &QAbstractButton::clicked, this, [this] {
        // The button shown at the last refresh decides, as the user saw it.
        if (m_showsResume)
            m_env.timeline.sessions().resume();
        else
            m_env.timeline.sessions().pause();
    });
    connect(m_end, &QAbstractButton::clicked, this, [this] { m_env.timeline.sessions().stop(); });
    row->addWidget(m_sessionControls, 0, Qt::AlignVCenter);
    row->addStretch(1);

    m_chipsRow = new QWidget(this);
    m_chipsRow->setAttribute(Qt::WA_TranslucentBackground);
    buildChips(m_chips);
    m_chipsRow->raise();
    m_chipsFade = std::make_unique<SpringAnimator>(m_env.frames, std::vector<double>{1.0});
    connect(m_chipsFade.get(), &SpringAnimator::valueChanged, this, &FocusPanel::applyChipsOpacity);

    SessionService &sessions = m_env.timeline.sessions();
    connect(&sessions, &SessionService::stateChanged, this, &FocusPanel::refresh);
    connect(&m_env.form, &TimerFormModel::secondsChanged, this, &FocusPanel::refresh);
    connect(&m_env.form, &TimerFormModel::isStopwatchChanged, this, &FocusPanel::refresh);
    connect(&m_env.timeline, &SessionTimeline::tick, m_face, &TimerClockFace::refresh);

    m_running = runningRecord(sessions.state()) != nullptr;
    m_chipsFade->moveTo({m_running ? 0.0 : 1.0}, std::nullopt);
    applyChipsOpacity();
    refresh();
}

FocusPanel::~FocusPanel()
{
    m_env.timeline.setWatching(this, false);
    if (m_filteredWindow)
        m_filteredWindow->removeEventFilter(this);
}

void FocusPanel::buildChips(const QList<TimerChip> &chips)
{
    auto *row = new QHBoxLayout(m_chipsRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    auto *group = new TimerControls::ChipGroup(m_chipsRow);
    for (const TimerChip &chip : chips) {
        auto *button = new TimerControls::ChipButton(chip.title, false, group);
        connect(button, &QAbstractButton::clicked, this, [this, seconds = chip.seconds] {
            m_env.form.setIsStopwatch(false);
            m_env.form.setSeconds(seconds);
        });
        group->add(button);
        m_chipButtons.append(button);
    }
    row->addWidget(group, 0, Qt::AlignVCenter);
    auto *toggleGroup = new TimerControls::ChipGroup(m_chipsRow);
    auto *toggle = new TimerControls::ChipButton(QStringLiteral("stopwatch"), true, toggleGroup);
    toggle->setToolTip(QStringLiteral("Stopwatch: counts up, no limit"));
    toggle->setAccessibleName(QStringLiteral("Stopwatch"));
    connect(toggle, &QAbstractButton::clicked, this, [this] { m_env.form.setIsStopwatch(!m_env.form.isStopwatch()); });
    toggleGroup->add(toggle);
    m_stopwatch = toggle;
    row->addWidget(toggleGroup, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

QString FocusPanel::clockText() const
{
    const SessionState state = m_env.timeline.sessions().state();
    if (const SessionRecord *record = runningRecord(state)) {
        const QDateTime now = m_env.timeline.clock().now();
        const auto remaining = record->remaining(now);
        return ::clockText(remaining ? *remaining : record->elapsed(now));
    }
    if (m_env.form.isStopwatch())
        return QStringLiteral("0:00");
    return TimerFeature::clockText(m_env.form.seconds());
}

bool FocusPanel::isPaused() const
{
    const SessionState state = m_env.timeline.sessions().state();
    const SessionRecord *record = runningRecord(state);
    return record && record->pausedAt;
}

double FocusPanel::chipsOpacity() const
{
    return m_chipsFade->value(0);
}

void FocusPanel::refresh()
{
    const SessionState state = m_env.timeline.sessions().state();
    const SessionRecord *record = runningRecord(state);
    const bool running = record != nullptr;
    const bool paused = record && record->pausedAt;

    if (running && m_editing)
        commit(); // a session started elsewhere ends the typing, keeping what was typed

    m_face->setColor(paused ? TimerControls::whiteAt(0.7) : NotchColor::primary);
    m_face->setToolTip(running ? QString() : idleHelp);
    m_face->setCursor(running ? Qt::ArrowCursor : Qt::IBeamCursor);
    m_start->setVisible(!running);
    m_sessionControls->setVisible(running);
    m_showsResume = paused;
    auto *pauseResume = static_cast<TimerControls::RoundButton *>(m_pauseResume);
    pauseResume->setSymbol(paused ? QStringLiteral("play.fill") : QStringLiteral("pause.fill"));
    pauseResume->setHelp(paused ? QStringLiteral("Resume") : QStringLiteral("Pause"));

    for (qsizetype i = 0; i < m_chipButtons.size(); ++i) {
        static_cast<TimerControls::ChipButton *>(m_chipButtons[i])
            ->setSelected(!m_env.form.isStopwatch() && m_env.form.seconds() == m_chips[i].seconds);
    }
    static_cast<TimerControls::ChipButton *>(m_stopwatch)->setSelected(m_env.form.isStopwatch());

    m_chipsRow->setAttribute(Qt::WA_TransparentForMouseEvents, running);
    if (running != m_running) {
        m_running = running;
        // A page nobody sees (the notch closed, a session ended by the session clock) jumps:
        // animating it would run display frames for nothing.
        const bool reduce = m_env.motion && m_env.motion->reduceMotion();
        const std::optional<Motion> motion =
            isVisible() ? std::optional<Motion>(reduce ? NotchMotion::reduced : NotchMotion::standard) : std::nullopt;
        m_chipsFade->moveTo({running ? 0.0 : 1.0}, motion);
        applyChipsOpacity();
    }
    m_face->refresh();
}

void FocusPanel::applyChipsOpacity()
{
    const double o = std::clamp(m_chipsFade->value(0), 0.0, 1.0);
    // Hidden once gone; the effect exists only while partly transparent.
    const bool shown = o > 0.001;
    if (m_chipsRow->isHidden() == shown)
        m_chipsRow->setVisible(shown);
    if (o >= 0.999) {
        if (m_chipsEffect) {
            m_chipsRow->setGraphicsEffect(nullptr);
            m_chipsEffect = nullptr;
        }
    } else {
        if (!m_chipsEffect) {
            m_chipsEffect = new QGraphicsOpacityEffect(m_chipsRow);
            m_chipsRow->setGraphicsEffect(m_chipsEffect);
        }
        m_chipsEffect->setOpacity(o);
    }
}

void FocusPanel::beginTyping()
{
    if (runningRecord(m_env.timeline.sessions().state()))
        return;
    m_field->setText(clockText());
    setEditing(true);
    // The keys must reach the field: a notch panel that is not the active window asks to be.
    if (!window()->isActiveWindow())
        window()->activateWindow();
    m_field->setFocus(Qt::MouseFocusReason);
    // On a later turn, once the field holds the focus, select everything so the first key
    // typed replaces the text.
    QMetaObject::invokeMethod(
        this,
        [] {
            if (auto *edit = qobject_cast<QLineEdit *>(QApplication::focusWidget()))
                edit->selectAll();
        },
        Qt::QueuedConnection);
}

void FocusPanel::commit()
{
    if (!m_editing)
        return;
    setEditing(false);
    if (const auto seconds = TimerFeature::parseDuration(m_field->text())) {
        m_env.form.setIsStopwatch(false);
        m_env.form.setSeconds(*seconds);
    }
}

void FocusPanel::start()
{
    commit();
    m_env.timeline.sessions().start(m_env.form.draft());
}

void FocusPanel::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    // Typing keeps the notch open and keeps Escape for the field.
    NotchPreferences::setKeepsOpen(this, editing);
    NotchPreferences::setOwnsEscape(this, editing);
    if (editing) {
        recolourField();
        fitField();
        m_face->hide();
        m_field->show();
    } else {
        m_field->hide(); // a loss of focus: commit() finds typing already over
        m_face->show();
        m_face->refresh();
    }
}

void FocusPanel::recolourField()
{
    const QString text = m_field->text();
    const bool unreadable = !text.isEmpty() && !TimerFeature::parseDuration(text);
    QPalette pal = m_field->palette();
    pal.setColor(QPalette::Text, unreadable ? timerRed() : QColor(Qt::white));
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Highlight, TimerControls::whiteAt(0.3));
    pal.setColor(QPalette::HighlightedText, unreadable ? timerRed() : QColor(Qt::white));
    m_field->setPalette(pal);
}

void FocusPanel::fitField()
{
    // Sized to its content, with room for the cursor.
    const QFontMetricsF fm(m_field->font());
    m_field->setFixedWidth(int(std::ceil(fm.horizontalAdvance(m_field->text()))) + 6);
}

QSize FocusPanel::sizeHint() const
{
    return {m_clockRow->sizeHint().width(), panelHeight};
}

void FocusPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_clockRow->setGeometry(rect());
    m_chipsRow->setGeometry(0, 0, width(), chipsHeight);
}

void FocusPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_face->refresh();
    m_env.timeline.setWatching(this, true);
    if (QWidget *w = window(); w != m_filteredWindow) {
        if (m_filteredWindow)
            m_filteredWindow->removeEventFilter(this);
        m_filteredWindow = w;
        w->installEventFilter(this);
    }
}

void FocusPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_env.timeline.setWatching(this, false);
    if (m_filteredWindow) {
        m_filteredWindow->removeEventFilter(this);
        m_filteredWindow = nullptr;
    }
}

bool FocusPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Escape) {
                setEditing(false); // the form keeps its values
                return true;
            }
            // Taken here, so the key never travels on to the window as the page's default action.
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                if (TimerFeature::parseDuration(m_field->text()))
                    commit();
                return true;
            }
        }
        if (event->type() == QEvent::FocusOut)
            commit();
        return false;
    }
    // Return reaches the window only when no widget took it: then it is the page's default
    // action, the start button, as long as no text field holds the focus.
    if (watched == m_filteredWindow && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool isReturn = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (isReturn && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && isVisible() && NotchEnvironment::pageIsCurrent(this)
            && !isTextInput(QApplication::focusWidget()) && !runningRecord(m_env.timeline.sessions().state())) {
            start();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
