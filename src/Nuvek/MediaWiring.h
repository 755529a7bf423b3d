#pragma once

#include "Nuvek/ClosedNotchContent.h"
#include "Nuvek/NotchSections.h"
#include "OnboardingFeature/ReadyPage.h"

#include <functional>
#include <memory>

class CallActivity;
class CallService;
class Clock;
class DeviceActivity;
class MediaService;
class MusicActivity;

// How the music, call and device activities plug into what the notch shows. Each function fills
// the entries of one activity; the activity must outlive the notch's panels.

// The closed notch's columns: the device being announced ("device:<name>"), the call shown, and
// the track that plays with its banner.
void plugDeviceColumn(ClosedNotchInputs &inputs, DeviceActivity &device);
void plugCallColumn(ClosedNotchInputs &inputs, CallActivity &call, Clock &clock);
void plugMusicColumn(ClosedNotchInputs &inputs, MusicActivity &music, Clock &clock);

// The "call" page (with `setUpCallControls` as its setup action) and the "music" page, and what
// their visibility rules read.
void plugCallAndMusicSections(SectionInputs &sections, CallActivity &call, MusicActivity &music, Clock &clock,
                              std::function<void()> setUpCallControls);

// What the music rule reads of the two activities now.
MusicRuleInputs musicRuleInputs(const MusicActivity &music, const CallActivity &call);

// The ready page's previews: three sample activities of their own (never the live ones), given
// their sample values once and never updated: a call in Chrome with microphone and camera on, a
// playing track without title, and "AirPods Pro" at 80 % that stays shown.
class ReadyPreviews
{
public:
    ReadyPreviews(CallService &calls, MediaService &media, Clock &clock);
    ~ReadyPreviews();

    // The call, music and device wings, in this order.
    QList<WingPair> wings();

    CallActivity &call() const { return *m_call; }
    MusicActivity &music() const { return *m_music; }
    DeviceActivity &device() const { return *m_device; }

private:
    Clock &m_clock;
    std::unique_ptr<CallActivity> m_call;
    std::unique_ptr<MusicActivity> m_music;
    std::unique_ptr<DeviceActivity> m_device;
};
