// The delegate's media side: the sound server, now playing and the audio route with the music
// activity, the device activity and the Bluetooth device service, the ready page's previews, and
// what the music, call and device activities add to the notch.
#include "Nuvek/AppDelegate.h"

#include "DeviceFeature/DeviceActivity.h"
#include "DeviceMonitor/BluetoothDeviceService.h"
#include "Domain/CallService.h"
#include "MediaMonitor/MediaRemoteService.h"
#include "MediaMonitor/PulseAudioSystem.h"
#include "MusicFeature/CallActivity.h"
#include "MusicFeature/MusicActivity.h"
#include "Nuvek/BluetoothPermission.h"
#include "Nuvek/LiveServices.h"
#include "Nuvek/MediaWiring.h"
#include "Nuvek/NotchActions.h"
#include "NotchShell/ScreenManager.h"
#include "OnboardingFeature/ReadyPage.h"

std::function<std::optional<bool>()> AppDelegate::bluetoothReader() const
{
    if (m_environment.bluetoothAllowed)
        return m_environment.bluetoothAllowed;
    return [] { return BluetoothDeviceService::isAllowed(); };
}

void AppDelegate::makeDeviceActivity()
{
    LiveServices &parts = live();
    parts.deviceActivity = std::make_unique<DeviceActivity>(m_clock);
    // One sound server serves the route, the media service and the Bluetooth devices.
    if (m_environment.makeAudio)
        parts.audio = m_environment.makeAudio();
    else
        parts.audio = std::make_unique<PulseAudioSystem>();
    parts.bluetooth = std::make_unique<BluetoothPermission>(m_clock, bluetoothReader());
    stepDone("deviceActivity");
}

void AppDelegate::makeDevices()
{
    LiveServices &parts = live();
    if (parts.devices || !parts.audio)
        return;
    if (m_environment.makeDevices)
        parts.devices = m_environment.makeDevices(*parts.audio);
    else
        parts.devices = std::make_unique<BluetoothDeviceService>(BluetoothDeviceServiceOptions{m_clock, *parts.audio});
    if (parts.deviceActivity)
        watchDevices(*parts.devices, *parts.deviceActivity);
}

void AppDelegate::makeMedia()
{
    LiveServices &parts = live();
    if (m_environment.makeMedia)
        parts.media = m_environment.makeMedia(*parts.audio);
    else
        parts.media = std::make_unique<MediaRemoteService>(
            MediaRemoteServiceOptions{.clock = m_clock, .adapterProgram = QString(), .audio = parts.audio.get(),
                                      .network = m_networkAccess.get()});
    parts.music = std::make_unique<MusicActivity>(*parts.media, m_clock);
    watchNowPlaying(*parts.media, *parts.music, m_clock,
                    [this] { ScreenManager::focus(*m_defaults, QStringLiteral("music")); });
    watchAudioRoute(*parts.media, *parts.music);
    stepDone("media");
}

void AppDelegate::makeReadyPreviews()
{
    LiveServices &parts = live();
    parts.previews = std::make_unique<ReadyPreviews>(*parts.calls, *parts.media, m_clock);
    stepDone("previews");
}

NotchViewFactory AppDelegate::readyPage()
{
    ReadyPreviews *previews = live().previews.get();
    return [previews] { return new ReadyPage(previews ? previews->wings() : QList<WingPair>()); };
}

void AppDelegate::plugMediaColumns(ClosedNotchInputs &closed)
{
    LiveServices &parts = live();
    if (parts.deviceActivity)
        plugDeviceColumn(closed, *parts.deviceActivity);
    if (parts.callActivity)
        plugCallColumn(closed, *parts.callActivity, m_clock);
    if (parts.music)
        plugMusicColumn(closed, *parts.music, m_clock);
}

void AppDelegate::plugMediaSections(SectionInputs &sections)
{
    LiveServices &parts = live();
    if (parts.callActivity && parts.music)
        plugCallAndMusicSections(sections, *parts.callActivity, *parts.music, m_clock,
                                 [this] { m_notchActions->setUpCallControls(); });
}
