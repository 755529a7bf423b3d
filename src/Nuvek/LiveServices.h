#pragma once

#include <memory>

class AudioSystem;
class BluetoothPermission;
class BrowserAccess;
class BrowserBridge;
class CallActivity;
class CallService;
class DeviceActivity;
class DeviceService;
class MediaService;
class MeetController;
class MeetSetup;
class MicrophoneWatch;
class MusicActivity;
class ReadyPreviews;

// What the notch instance builds for the browser, calls, music and devices: the browser bridge
// and what works through it, the sound server, the media, call and Bluetooth services and the
// activities the notch shows. Members are destroyed in reverse order, each before what it uses.
// The settings instance has only `browsers`, without a bridge.
struct LiveServices
{
    LiveServices();
    ~LiveServices();

    std::unique_ptr<BrowserBridge> bridge;          // null in the settings instance
    std::unique_ptr<MeetController> meet;           // the bridge's tab operations (the sign-in tab)
    std::unique_ptr<BrowserAccess> browsers;
    std::unique_ptr<MicrophoneWatch> microphones;
    std::unique_ptr<MeetSetup> setup;
    std::unique_ptr<AudioSystem> audio;
    std::unique_ptr<BluetoothPermission> bluetooth;
    std::unique_ptr<DeviceActivity> deviceActivity;
    std::unique_ptr<DeviceService> devices;         // made once the onboarding is done
    std::unique_ptr<MediaService> media;
    std::unique_ptr<MusicActivity> music;
    std::unique_ptr<CallService> calls;
    std::unique_ptr<CallActivity> callActivity;
    std::unique_ptr<ReadyPreviews> previews;        // the ready page's sample activities
};
