#pragma once

#include "Platform/DesktopPanels.h"

#include <QString>

#include <memory>

class Clock;
class LocalDictation;
class Recorder;
class KeyTapInstaller;
class QNetworkAccessManager;
class SpeechBackend;
class ModelStore;
class SpeechTranscriber;
class TextDelivery;

// What the dictation controller's ports are made with.
struct DictationSystemContext
{
    Clock &clock;
    QNetworkAccessManager &network;
    QString modelsFolder; // the downloaded speech model lives here; the history file in its parent
};

// The ports of one dictation controller, owned together: the microphone, the recogniser, the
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

// The desktop's own ports: the X11 hot-key tap and paste delivery, the default input through
// QtMultimedia, the downloading model store, and pocketsphinx over the downloaded model. The
// application as shipped never asks for them (it makes no dictation controller); a launch
// environment that wants dictation does.
std::unique_ptr<DictationSystem> makeDesktopDictation(const DictationSystemContext &context);

// The controller and the ports it works with; the controller goes first.
struct AppDictation
{
    AppDictation();
    ~AppDictation();

    std::unique_ptr<DictationSystem> system;
    std::unique_ptr<LocalDictation> controller;
};
