#pragma once

#include "Platform/DesktopPanels.h"

#include <QString>

#include <memory>

class Clock;
class KeyTapInstaller;
class ModelStore;
class HttpTransport;
class Recorder;
class SpeechBackend;
class SpeechTranscriber;
class TextDelivery;

// What the ports of a dictation engine are made with.
struct DictationSystemContext
{
    Clock &clock;
    HttpTransport &network;
    QString modelsFolder; // the downloaded speech model lives here; the history file in its parent
    bool x11 = false;     // Qt draws on X11, which the key tap and the text delivery need
};

// The ports of one dictation engine, owned together: the microphone, the recogniser, the
// delivery into the frontmost application, the hot-key tap and the model store. Members go in
// reverse order, the transcriber before the backend it loads with.
struct DictationSystem
{
    DictationSystem();
    ~DictationSystem();

    std::unique_ptr<SpeechBackend> backend; // may be null when the transcriber needs none
    std::unique_ptr<SpeechTranscriber> transcriber;
    std::unique_ptr<Recorder> recorder;
    std::unique_ptr<TextDelivery> delivery;
    std::unique_ptr<KeyTapInstaller> taps;
    std::unique_ptr<ModelStore> models;
    // The desktop's settings panels the dictation views send the user to.
    DesktopPanels panels;
};
