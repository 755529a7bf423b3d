#pragma once

#include "NotchShell/NotchContent.h"

#include <QDateTime>

#include <functional>
#include <optional>
#include <vector>

class Tour;
class WelcomeFlag;

// The pages of the expanded notch, in this order (widths in points; "trailing" sections sit in
// the trailing group of the section bar):
//
//   id            icon              title          width  trailing  visible when
//   "screentime"  lucide-bars       Screen Time    740    no        not hidden
//   "calendar"    lucide-calendar   Calendar       740    no        not hidden
//   "call"        lucide-phone      Call           460    no        not hidden, and a call is shown
//   "scratchpad"  lucide-notes      Scratchpad     648    yes       not hidden
//   "welcome"     lucide-lock       Welcome        380    no        the welcome is up
//   "ready"       lucide-notes      Ready          740    no        the tour's current stop is "ready"
//   "music"       lucide-music      Music          380    yes       the music rule
//   "timer"       lucide-timer      Timer          460    yes       not hidden
//   "widgets"     lucide-grid       Widgets        620    yes       the widgets rule
//
// "Hidden" is hidesFeatureSections: while the welcome is up, or while the tour stands at its
// last stop, "ready", only "welcome" or "ready" is offered. A section is listed only when its
// page exists (its factory in SectionPages is set); each feature adds its page at its place.

// The page of each section; an empty factory: the page is not built yet and the section is not
// listed.
struct SectionPages
{
    NotchViewFactory screentime;
    NotchViewFactory calendar;
    NotchViewFactory call;
    NotchViewFactory scratchpad;
    NotchViewFactory welcome;
    NotchViewFactory ready;
    NotchViewFactory music;
    NotchViewFactory timer;
    NotchViewFactory widgets;
};

// What the music rule reads of the music and call activities.
struct MusicRuleInputs
{
    bool hasTrack = false;                   // the music activity has a now-playing value
    bool isPlaying = false;                  // and it plays
    bool hasCall = false;                    // the call activity shows a call
    std::optional<QDateTime> playedAt;       // when the track last played
    std::optional<QDateTime> callStartedAt;  // when the call started, if known
};

// What the widgets rule reads: the dictation controller and two preferences.
struct WidgetsRuleInputs
{
    bool hasController = false; // a dictation controller exists
    bool dictationOn = false;   // the preference
    bool modelReady = false;    // the speech model is ready (not missing, not downloading)
};

// The models the visibility rules read beyond the welcome flag and the tour. An empty closure
// reads as the absent model: no call, nothing to play, no dictation controller.
struct SectionInputs
{
    SectionPages pages;
    std::function<bool()> callShown;
    std::function<MusicRuleInputs()> music;
    std::function<WidgetsRuleInputs()> widgets;
};

// True while the welcome is up or the tour stands at "ready".
bool hidesFeatureSections(const WelcomeFlag &welcome, const Tour &tour);

// "music": not hidden and a track is there; then shown without a call or while the track plays,
// else only when it last played after the call started (never for a call without a start).
bool musicSectionVisible(bool hidden, const MusicRuleInputs &music);
// "widgets": not hidden, a controller, dictation switched on and its model ready.
bool widgetsSectionVisible(bool hidden, const WidgetsRuleInputs &widgets);

// Every section whose page exists, in the order above. The closures read `welcome`, `tour` and
// `inputs` on every call; the welcome flag and the tour must outlive the sections.
std::vector<NotchSectionItem> makeNotchSections(const WelcomeFlag &welcome, const Tour &tour, SectionInputs inputs);

// The identifiers of the sections in their order, listed or not.
QStringList notchSectionOrder();
