#pragma once

#include "Domain/DictationValues.h"
#include "NotchShell/NotchContent.h"

#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Tour;
class WelcomeFlag;

// Calls `onChange` after every change of what a model offers, for as long as `context` lives.
using ChangeObserver = std::function<void(QObject *context, std::function<void()> onChange)>;

// A ChangeObserver over one signal of a model object.
template<typename T, typename Signal>
ChangeObserver observeSignal(T *model, Signal signal)
{
    const QPointer<T> source(model);
    return [source, signal](QObject *context, std::function<void()> onChange) {
        if (source)
            QObject::connect(source.data(), signal, context, std::move(onChange));
    };
}

// The two wing views of one closed-notch activity (each given only its own model).
struct WingViews
{
    NotchViewFactory leading;
    NotchViewFactory trailing;
};

// What the closed notch reads, one entry per column of its precedence. An entry whose model the
// application does not have stays empty: its state closures are empty, which reads as the
// absent model (no controller, no device, no call, no session, nothing playing, no meeting, no
// question). Plugging a model in is filling its entry; the precedence never changes. Each
// entry's `changes` tells the table when its model changed (empty: it never changes).
struct ClosedNotchInputs
{
    // The dictation controller: its state, or none while there is no controller.
    struct Dictation
    {
        std::function<std::optional<DictationState>()> state;
        WingViews wings;        // the recording wings, on the controller
        NotchViewFactory alert; // the failure card, on the controller
        ChangeObserver changes;
    } dictation;

    // The device activity: the name of the connected device being announced, or none.
    struct Device
    {
        std::function<std::optional<QString>()> announced;
        WingViews wings;
        ChangeObserver changes;
    } device;

    // The call activity: whether a browser call is shown.
    struct Call
    {
        std::function<bool()> shown;
        WingViews wings;
        ChangeObserver changes;
    } call;

    // The session service: whether a session runs (paused ones too).
    struct Session
    {
        std::function<bool()> running;
        WingViews wings; // the ring and the time
        ChangeObserver changes;
    } session;

    // The music activity: whether a track is there and playing, and whether the track-change
    // banner is up.
    struct Music
    {
        std::function<bool()> playing;
        std::function<bool()> showsBanner;
        WingViews wings;
        NotchViewFactory banner;
        ChangeObserver changes;
    } music;

    // The meeting alert: a meeting is being alerted now / one was (kept after its card closed).
    struct MeetingAlert
    {
        std::function<bool()> current;
        std::function<bool()> lastShown;
        NotchViewFactory card;
        ChangeObserver changes;
    } meeting;

    // The away check: idle time is being asked about now / was (kept after its card closed).
    struct AwayCheck
    {
        std::function<bool()> away;
        std::function<bool()> lastAway;
        NotchViewFactory card;
        ChangeObserver changes;
    } awayCheck;
};

// Everything the notch shows around its pages: the closed notch's wings, banner and alert card,
// the expanded card's footer (the tour row), and the veto on collapsing. One precedence of
// activities decides every answer, tested left to right, first match wins:
//
//   column            applies when                                wings           id               width
//   dictation         a controller is listening, transcribing,   recording       "dictation"      46
//                     done but not pasted, or heard no speech
//   welcome           the first-run welcome is up                 none            none             0
//   device            a device is announced                       device wings    "device:<name>"  38
//   call              a call is shown                             call wings      "call"           60
//   session           a session runs (also paused)                ring and time   "timer"          60
//   otherwise         -                                           music wings     "music"          37
//                                                                 while music shows, else none
//
// Music shows in the wings when no device is announced, no call is shown, a track plays and no
// session runs. The banner is the music banner while music shows (never with dictation wings or
// the welcome up), and grows the closed shape by 12 × 42.5 while the music's banner is up.
//
// The alert card, in this order: a dictation that failed for want of a microphone or of
// accessibility, or with an error message (440 × 56; the recording wings then stay empty); none
// while the welcome is up; a current meeting (531 × 98); a question about idle time (440 × 56);
// else no size. The card itself outlives its size, so the shell can shrink the slot around it:
// the away card while the last card was the away card (`awayCardLatched`) and a question was
// asked, else the meeting card while a meeting was shown. A meeting that becomes current takes
// the slot from an open question; the question's card returns once no meeting is current.
//
// The footer is always the tour row, 48 high while the tour runs and 0 otherwise. An expanded
// notch stays open while the welcome is up or the tour runs.
//
// The views are widget factories; the widget made for each slot keeps choosing its view by the
// precedence whenever a model changes (rebuilding it only when its choice changes), and hides
// itself while its slot is empty. changed() is emitted after every change of a model the table
// reads; the application re-renders the notch then.
class ClosedNotchContent : public QObject
{
    Q_OBJECT
public:
    enum class Column { dictation, welcome, device, call, session, otherwise };
    enum class Card { none, dictation, away, meeting };

    // One slot's choice: a key naming the view (equal keys are the same view) and its factory.
    struct ViewChoice
    {
        QString key;
        NotchViewFactory make;
    };

    ClosedNotchContent(ClosedNotchInputs inputs, WelcomeFlag &welcome, Tour &tour, QObject *parent = nullptr);

    // Plugs the models in, in place of those given before (the table may start with none, as
    // the launch's does, and be filled once the models exist); emits changed().
    void plug(ClosedNotchInputs inputs);

    // Sets every closure of `content` but its sections. The closures refer to this object, which
    // must outlive the notch panels.
    void fill(NotchContent &content);

    // The answers, as the closures give them.
    Column column() const;
    bool musicShowsInWings() const;
    bool isActivityVisible() const;
    std::optional<QString> activityID() const;
    qreal wingWidth() const;
    QSizeF bannerGrow() const;
    QSizeF alertSize() const;
    qreal footerHeight() const;
    bool keepsOpen() const;
    // The card of the alert slot; updates the latch first.
    Card alertCard();
    bool awayCardLatched() const { return m_awayCardLatched; }

    // What each view slot shows now; none for an empty slot.
    std::optional<ViewChoice> leadingView() const;
    std::optional<ViewChoice> trailingView() const;
    std::optional<ViewChoice> bannerView() const;
    std::optional<ViewChoice> alertView();

    // Widgets for the shell's view slots.
    QWidget *makeLeading();
    QWidget *makeTrailing();
    QWidget *makeBanner();
    QWidget *makeAlert();
    QWidget *makeFooter();

    static constexpr QSizeF musicBannerGrow{12, 42.5};
    static constexpr QSizeF meetingAlertSize{531, 98};
    static constexpr QSizeF smallAlertSize{440, 56};

Q_SIGNALS:
    void changed();

private:
    bool dictationForWings() const;
    bool dictationForAlert() const;
    std::optional<ViewChoice> wingView(bool leading) const;
    void updateLatch();
    void modelChanged();
    void observeInputs();

    ClosedNotchInputs m_inputs;
    // The context of the connections to the plugged models' changes, replaced with them.
    std::unique_ptr<QObject> m_observing;
    WelcomeFlag &m_welcome;
    Tour &m_tour;
    bool m_awayCardLatched = false;
};

// A view slot's widget: shows the view `choose` picks, made afresh when the pick's key changes,
// and hides itself while the pick is none. It chooses again on every `changed` of `table`.
class ChosenView : public QWidget
{
    Q_OBJECT
public:
    ChosenView(std::function<std::optional<ClosedNotchContent::ViewChoice>()> choose, ClosedNotchContent &table,
               QWidget *parent = nullptr);

    // The key of the view shown, or none.
    const std::optional<QString> &key() const { return m_key; }
    QWidget *view() const { return m_view; }

private:
    void pick();

    std::function<std::optional<ClosedNotchContent::ViewChoice>()> m_choose;
    bool m_chosen = false;
    std::optional<QString> m_key;
    QPointer<QWidget> m_view;
};
