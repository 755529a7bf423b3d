#pragma once

#include "DesignSystem/Tokens.h"
#include "Domain/DictationValues.h"
#include "Platform/Clock.h"
#include "Platform/DesktopPanels.h"

#include <QColor>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <array>

class DictationService;
class FrameTicker;
class MotionSettings;
class PillButton;
class QLabel;
class SpringAnimator;
class SymbolView;

// The dictation views' palette (sRGB, opaque).
namespace WidgetColor {
inline constexpr QColor red = NotchColorDetail::rgbaF(1.0, 0.271, 0.227, 1); // the listening microphone, the widget badge
inline constexpr QColor bar = NotchColorDetail::rgbaF(1.0, 0.42, 0.38, 1); // the level bars
inline constexpr QColor orange = NotchColorDetail::rgbaF(1.0, 0.624, 0.039, 1); // the silence and alert microphone
inline constexpr QColor white = NotchColorDetail::rgbaF(0.961, 0.961, 0.969, 1); // the widget page's title
inline constexpr QColor lightGray = NotchColorDetail::rgbaF(0.78, 0.78, 0.8, 1); // clipboard, "Silence", dots, key cap
inline constexpr QColor gray = NotchColorDetail::rgbaF(0.557, 0.557, 0.576, 1); // the transcribing microphone, status, gear
inline constexpr QColor dark = NotchColorDetail::rgbaF(0.11, 0.11, 0.118, 1); // gear and key-cap backgrounds
} // namespace WidgetColor

// What the closed notch shows of a dictation, and when.
namespace RecordingWings {

inline constexpr qreal wingWidth = 46;
inline constexpr QSizeF alertSize{440, 56};

// What the wings show: listening and transcribing; `copied` for a text left on the clipboard;
// `silence` for a recording without speech; `none` otherwise (a pasted text, idle, and the
// failures the alert card shows).
enum class Kind { listening, transcribing, copied, silence, none };
Kind kind(const DictationState &state);

// The wings have something to show.
bool isActive(const DictationState &state);
// The alert card is due: a failure other than "no speech" (an error, no microphone, no
// accessibility).
bool showsAlert(const DictationState &state);

// The pulse's time: seconds since 2001-01-01 00:00:00 UTC, so every pulsing view shares a phase.
double pulseTime(const QDateTime &now);
// The listening microphone's breath: between 0.25 and 1 every 2.4 s.
double breath(double t);
// The height of level bar `index` (0…6) at `level` and time `t`: 4.2 at silence, at most 14.
double barHeight(int index, float level, double t);
// The opacity of transcribing dot `index` (0…2) at time `t`: a light running left to right every
// 1.2 s, each dot 0.2 s behind the one before.
double dotOpacity(int index, double t);

} // namespace RecordingWings

// What the dictation views of the notch are given.
struct DictationViewEnvironment
{
    DictationService &service;
    Clock &clock;
    FrameTicker &ticker;
    const MotionSettings *motion = nullptr; // reduced motion; none: full motion
};

// One wing of a dictation in the closed notch, `wingWidth` wide: a stack of layers, one per kind,
// each opaque for its own kind and transparent otherwise, cross-fading over 0.15 s (ease in and
// out) when the kind changes. The left wing's layers are the red breathing microphone
// (listening), the gray microphone (transcribing), the clipboard (copied) and the orange
// microphone (silence); the right wing's are the level bars (listening), the running dots
// (transcribing) and "Silence". Pulsing layers redraw every 1/30 s (0.1 s under reduced
// motion, which also stops the breath) on the Clock, and only while the wing is shown and a
// pulsing layer can be seen; nothing is scheduled otherwise.
class RecordingWing : public QWidget
{
    Q_OBJECT
public:
    enum class Side { leading, trailing };

    RecordingWing(Side side, DictationViewEnvironment env, QWidget *parent = nullptr);
    ~RecordingWing() override;

    RecordingWings::Kind kind() const { return m_kind; }
    // The opacity of the layer of `kind` now (0 for a layer this side does not have).
    double layerOpacity(RecordingWings::Kind kind) const;
    // Whether a redraw is scheduled.
    bool isPulsing() const { return m_pulsing; }
    bool reducedMotion() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void follow();
    void schedulePulse();
    void paintLayer(QPainter &p, RecordingWings::Kind kind, double t);

    Side m_side;
    DictationViewEnvironment m_env;
    RecordingWings::Kind m_kind = RecordingWings::Kind::none;
    SpringAnimator *m_fade;
    ClockTimer m_pulse;
    bool m_pulsing = false;
};

class RecordingLeading : public RecordingWing
{
    Q_OBJECT
public:
    explicit RecordingLeading(DictationViewEnvironment env, QWidget *parent = nullptr)
        : RecordingWing(Side::leading, env, parent)
    {
    }
};

class RecordingTrailing : public RecordingWing
{
    Q_OBJECT
public:
    explicit RecordingTrailing(DictationViewEnvironment env, QWidget *parent = nullptr)
        : RecordingWing(Side::trailing, env, parent)
    {
    }
};

// The card that grows out of the closed notch when a dictation failed in a way the user must
// fix: the orange microphone, the message, and "Open Settings" where the desktop has a panel for
// it:
//
//   failure          message                                          "Open Settings" opens
//   no microphone    "Turn on the microphone to dictate"              the sound settings
//   no accessibility "Text copied · Allow Accessibility to paste"     the accessibility settings
//   an error, else   "Dictation failed"                               (no button)
//
// The error's own message is not shown. The card follows the state; the shell decides when it
// shows (RecordingWings::showsAlert) and sizes it (RecordingWings::alertSize).
class DictationAlert : public QWidget
{
    Q_OBJECT
public:
    DictationAlert(DictationService &service, DesktopPanels panels, QWidget *parent = nullptr);

    QString message() const;
    PillButton *settingsButton() const { return m_button; }
    // The panel "Open Settings" opens, none while the button is hidden.
    std::optional<DesktopPanel> panel() const { return m_panel; }

private:
    void refresh();

    DictationService &m_service;
    DesktopPanels m_panels;
    QLabel *m_message;
    PillButton *m_button;
    std::optional<DesktopPanel> m_panel;
};
