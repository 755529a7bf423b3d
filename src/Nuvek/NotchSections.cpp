#include "Nuvek/NotchSections.h"

#include "Nuvek/WelcomeFlag.h"
#include "OnboardingFeature/Tour.h"

#include <QStringList>

namespace {

const QString readyID = QStringLiteral("ready");

enum class Rule { feature, call, welcome, ready, music, widgets };

struct SectionRow
{
    const char *id;
    const char *image;
    const char *title;
    qreal width;
    bool trailing;
    Rule rule;
    NotchViewFactory SectionPages::*page;
};

// The one list of sections, in the bar's order.
const SectionRow sectionTable[] = {
    {"screentime", "lucide-bars", "Screen Time", 740, false, Rule::feature, &SectionPages::screentime},
    {"calendar", "lucide-calendar", "Calendar", 740, false, Rule::feature, &SectionPages::calendar},
    {"call", "lucide-phone", "Call", 460, false, Rule::call, &SectionPages::call},
    {"scratchpad", "lucide-notes", "Scratchpad", 648, true, Rule::feature, &SectionPages::scratchpad},
    {"welcome", "lucide-lock", "Welcome", 380, false, Rule::welcome, &SectionPages::welcome},
    {"ready", "lucide-notes", "Ready", 740, false, Rule::ready, &SectionPages::ready},
    {"music", "lucide-music", "Music", 380, true, Rule::music, &SectionPages::music},
    {"timer", "lucide-timer", "Timer", 460, true, Rule::feature, &SectionPages::timer},
    {"widgets", "lucide-grid", "Widgets", 620, true, Rule::widgets, &SectionPages::widgets},
};

bool atReady(const Tour &tour)
{
    const std::optional<TourStop> stop = tour.current();
    return stop && stop->id == readyID;
}

std::function<bool()> visibility(Rule rule, const WelcomeFlag &welcome, const Tour &tour, const SectionInputs &inputs)
{
    const WelcomeFlag *flag = &welcome;
    const Tour *guide = &tour;
    switch (rule) {
    case Rule::feature:
        return [flag, guide] { return !hidesFeatureSections(*flag, *guide); };
    case Rule::call:
        return [flag, guide, shown = inputs.callShown] {
            return !hidesFeatureSections(*flag, *guide) && shown && shown();
        };
    case Rule::welcome:
        return [flag] { return flag->showing(); };
    case Rule::ready:
        return [guide] { return atReady(*guide); };
    case Rule::music:
        return [flag, guide, music = inputs.music] {
            return musicSectionVisible(hidesFeatureSections(*flag, *guide), music ? music() : MusicRuleInputs{});
        };
    case Rule::widgets:
        return [flag, guide, widgets = inputs.widgets] {
            return widgetsSectionVisible(hidesFeatureSections(*flag, *guide),
                                         widgets ? widgets() : WidgetsRuleInputs{});
        };
    }
    return [] { return false; };
}

}

bool hidesFeatureSections(const WelcomeFlag &welcome, const Tour &tour)
{
    return welcome.showing() || atReady(tour);
}

bool musicSectionVisible(bool hidden, const MusicRuleInputs &music)
{
    if (hidden || !music.hasTrack)
        return false;
    if (!music.hasCall || music.isPlaying)
        return true;
    // A call without a start counts as started in the distant future.
    return music.playedAt && music.callStartedAt && *music.playedAt > *music.callStartedAt;
}

bool widgetsSectionVisible(bool hidden, const WidgetsRuleInputs &widgets)
{
    return !hidden && widgets.hasController && widgets.dictationOn && widgets.modelReady;
}

std::vector<NotchSectionItem> makeNotchSections(const WelcomeFlag &welcome, const Tour &tour, SectionInputs inputs)
{
    std::vector<NotchSectionItem> sections;
    for (const SectionRow &row : sectionTable) {
        const NotchViewFactory &page = inputs.pages.*row.page;
        if (!page)
            continue;
        const qreal width = row.width;
        sections.emplace_back(QString::fromLatin1(row.id), QString::fromLatin1(row.image),
                              QString::fromLatin1(row.title), [width] { return width; },
                              visibility(row.rule, welcome, tour, inputs), row.trailing, page);
    }
    return sections;
}

QStringList notchSectionOrder()
{
    QStringList ids;
    for (const SectionRow &row : sectionTable)
        ids << QString::fromLatin1(row.id);
    return ids;
}
