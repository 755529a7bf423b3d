#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class FrameTicker;
class MotionSettings;
class QAbstractButton;
class QGraphicsOpacityEffect;
class QLineEdit;
class SessionTimeline;
class SpringAnimator;
class TimerClockFace;
class TimerFormModel;

// The timer's own red (ending a session, a typed time that cannot be read).
QColor timerRed();

// A quick pick of the start form: its title and length.
struct TimerChip
{
    QString title;
    qint64 seconds;
    bool operator==(const TimerChip &) const = default;
};

// What the timer page needs from the application.
struct TimerSectionEnvironment
{
    SessionTimeline &timeline; // the session service and the clock, with the shared 1 s tick
    TimerFormModel &form;
    FrameTicker &frames;                    // drives the chips' fade
    const MotionSettings *motion = nullptr; // reduced motion honoured when given
};

// The body of the timer page, 130 high: the large clock with its round buttons, and above it
// the row of quick-pick chips with the stopwatch toggle.
//
//   idle     the form's length (0:00 for a stopwatch), the start button, the chips; a click on
//            the clock starts typing a time
//   typing   a text field in place of the clock (red while its text cannot be read); Return
//            with a readable text, a loss of focus, or start commits it; Escape drops it; the
//            notch stays open meanwhile
//   running  remaining (planned) or elapsed (stopwatch) time, pause and end; chips faded out
//            and deaf to clicks
//   paused   the time frozen at the pause in white at 0.7, resume and end
//
// It keeps no copy of the session: it redraws from the session service's state when that
// changes and on the shared timeline while it is shown. Return starts a session while no text
// field has the keyboard focus and this page is the current one.
class FocusPanel : public QWidget
{
    Q_OBJECT
public:
    FocusPanel(TimerSectionEnvironment environment, QList<TimerChip> chips, QWidget *parent = nullptr);
    ~FocusPanel() override;

    static constexpr int panelHeight = 130;

    // What the clock shows now.
    QString clockText() const;
    bool isEditing() const { return m_editing; }
    bool isPaused() const;

    // Begins typing (only while idle), commits the typed text, starts a session from the form.
    void beginTyping();
    void commit();
    void start();

    // The controls, for the page's own layout and for tests.
    TimerClockFace *clockFace() const { return m_face; }
    QLineEdit *field() const { return m_field; }
    QAbstractButton *startButton() const { return m_start; }
    QAbstractButton *pauseResumeButton() const { return m_pauseResume; }
    QAbstractButton *endButton() const { return m_end; }
    const QList<QAbstractButton *> &chipButtons() const { return m_chipButtons; }
    QAbstractButton *stopwatchToggle() const { return m_stopwatch; }
    QWidget *chipsRow() const { return m_chipsRow; }
    // The chips' opacity now (1 idle, 0 during a session; between while fading).
    double chipsOpacity() const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void setEditing(bool editing);
    void recolourField();
    void fitField();
    void applyChipsOpacity();
    void buildChips(const QList<TimerChip> &chips);

    TimerSectionEnvironment m_env;
    QList<TimerChip> m_chips;
    bool m_editing = false;
    bool m_showsResume = false;
    bool m_running = false;

    QWidget *m_clockRow;
    TimerClockFace *m_face;
    QLineEdit *m_field;
    QAbstractButton *m_start;
    QWidget *m_sessionControls;
    QAbstractButton *m_pauseResume;
    QAbstractButton *m_end;
    QWidget *m_chipsRow;
    QList<QAbstractButton *> m_chipButtons;
    QAbstractButton *m_stopwatch = nullptr;
    QGraphicsOpacityEffect *m_chipsEffect = nullptr;
    std::unique_ptr<SpringAnimator> m_chipsFade;
    QPointer<QWidget> m_filteredWindow;
};
