#include "Nuvek/MediaWiring.h"

#include "DeviceFeature/DeviceActivity.h"
#include "DeviceFeature/DeviceViews.h"
#include "MusicFeature/CallActivity.h"
#include "MusicFeature/CallViews.h"
#include "MusicFeature/MusicActivity.h"
#include "MusicFeature/MusicSection.h"
#include "MusicFeature/MusicViews.h"

#include <QVBoxLayout>

namespace {

// One observer for several signals of a model.
ChangeObserver observeAll(std::initializer_list<ChangeObserver> observers)
{
    return [list = QList<ChangeObserver>(observers)](QObject *context, std::function<void()> onChange) {
        for (const ChangeObserver &observe : list)
            observe(context, onChange);
    };
}

WingViews callWings(CallActivity &call, Clock &clock)
{
    return {[&call] { return new CallWingLeading(call); }, [&call, &clock] { return new CallWingTrailing(call, clock); }};
}

WingViews musicWings(MusicActivity &music, Clock &clock)
{
    return {[&music] { return new MusicWingLeading(music); },
            [&music, &clock] { return new MusicWingTrailing(music, clock); }};
}

WingViews deviceWings(DeviceActivity &device)
{
    return {[&device] { return new DeviceWingLeading(device); }, [&device] { return new DeviceWingTrailing(device); }};
}

// A wing that sizes itself by the place the closed notch gives it (the music wings), in a frame
// of that size, for the previews, which place wings by the size they ask for.
NotchViewFactory framed(NotchViewFactory make, QSize size)
{
    return [make = std::move(make), size] {
        auto *frame = new QWidget;
        frame->setFixedSize(size);
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        if (QWidget *wing = make())
            layout->addWidget(wing);
        return frame;
    };
}

} // namespace

void plugDeviceColumn(ClosedNotchInputs &inputs, DeviceActivity &device)
{
    inputs.device.announced = [&device] {
        return device.device() ? std::optional<QString>(device.device()->name) : std::nullopt;
    };
    inputs.device.wings = deviceWings(device);
    inputs.device.changes = observeSignal(&device, &DeviceActivity::deviceChanged);
}

void plugCallColumn(ClosedNotchInputs &inputs, CallActivity &call, Clock &clock)
{
    inputs.call.shown = [&call] { return call.call().has_value(); };
    inputs.call.wings = callWings(call, clock);
    inputs.call.changes = observeSignal(&call, &CallActivity::callChanged);
}

void plugMusicColumn(ClosedNotchInputs &inputs, MusicActivity &music, Clock &clock)
{
    inputs.music.playing = [&music] { return music.nowPlaying() && music.nowPlaying()->isPlaying; };
    inputs.music.showsBanner = [&music] { return music.showsBanner(); };
    inputs.music.wings = musicWings(music, clock);
    inputs.music.banner = [&music] { return new MusicBanner(music); };
    inputs.music.changes = observeAll({observeSignal(&music, &MusicActivity::nowPlayingChanged),
                                       observeSignal(&music, &MusicActivity::showsBannerChanged)});
}

MusicRuleInputs musicRuleInputs(const MusicActivity &music, const CallActivity &call)
{
    MusicRuleInputs inputs;
    inputs.hasTrack = music.nowPlaying().has_value();
    inputs.isPlaying = inputs.hasTrack && music.nowPlaying()->isPlaying;
    inputs.hasCall = call.call().has_value();
    inputs.playedAt = music.playedAt();
    inputs.callStartedAt = call.startedAt();
    return inputs;
}

void plugCallAndMusicSections(SectionInputs &sections, CallActivity &call, MusicActivity &music, Clock &clock,
                              std::function<void()> setUpCallControls)
{
    sections.pages.call = [&call, &music, &clock, setup = std::move(setUpCallControls)] {
        return new CallSection(call, music, clock, setup);
    };
    sections.pages.music = [&music, &clock] { return new MusicSection(music, clock); };
    sections.callShown = [&call] { return call.call().has_value(); };
    sections.music = [&music, &call] { return musicRuleInputs(music, call); };
}

ReadyPreviews::ReadyPreviews(CallService &calls, MediaService &media, Clock &clock)
    : m_clock(clock)
    , m_call(std::make_unique<CallActivity>(calls, clock, [](const QString &) { return std::optional<QString>(); }))
    , m_music(std::make_unique<MusicActivity>(media, clock))
    , m_device(std::make_unique<DeviceActivity>(clock))
{
    m_call->update(Call{QStringLiteral("sample"), QStringLiteral("Chrome"), false, false, std::nullopt});
    NowPlaying track;
    track.timestamp = clock.now();
    track.isPlaying = true;
    m_music->update(track);
    m_device->show(ConnectedDevice{QStringLiteral("AirPods Pro"), QStringLiteral("airpodspro"), std::nullopt, 80}, true);
}

ReadyPreviews::~ReadyPreviews() = default;

QList<WingPair> ReadyPreviews::wings()
{
    const WingViews call = callWings(*m_call, m_clock);
    const WingViews music = musicWings(*m_music, m_clock);
    const WingViews device = deviceWings(*m_device);
    const QSize musicWing(qRound(MusicActivity::wingWidth), WingPreview::previewSize.height());
    return {{call.leading, call.trailing},
            {framed(music.leading, musicWing), framed(music.trailing, musicWing)},
            {device.leading, device.trailing}};
}
