#pragma once

#include "Domain/DictationValues.h"
#include "Domain/Result.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the dictation controller needs of the system, each behind a small interface so the
// controller runs on fakes in tests. All calls happen on the main thread.

// The microphone. Samples are 16 kHz mono floats.
class Recorder
{
public:
    struct StartError
    {
        bool noMicrophone = false; // no input could be opened (Linux has no per-app permission)
        QString message;
    };
    struct Capture
    {
        std::vector<float> samples;
        float peak = 0; // loudest absolute sample
    };
    virtual ~Recorder() = default;
    // Called on the main thread with the peak of every captured buffer.
    virtual void setLevelCallback(std::function<void(float)> callback) = 0;
    virtual std::optional<StartError> startCapture() = 0;
    virtual Capture stopCapture() = 0;
};

// Whether the focused element of an application takes text, and whether a space must go first.
enum class FocusVerdict { acceptsText, rejectsText, undetermined };
enum class SpaceVerdict { noSpace, space, undetermined };

// Delivery of text into the frontmost application (accessibility and synthetic paste).
class TextDelivery
{
public:
    virtual ~TextDelivery() = default;
    // The accessibility bus answers and synthetic keys can be sent.
    virtual bool trusted() = 0;
    // The process of the frontmost application, if any.
    virtual std::optional<qint64> frontmostProcess() = 0;
    virtual FocusVerdict focusAcceptsText(qint64 process) = 0;
    virtual SpaceVerdict needsLeadingSpace(qint64 process) = 0;
    // Pastes into the frontmost application, restoring the clipboard afterwards.
    virtual void pasteText(const QString &text) = 0;
    // Leaves the text on the clipboard in place of what was there.
    virtual void copyText(const QString &text) = 0;
};

// An installed hot-key tap; removing it is destroying it.
class KeyTap
{
public:
    virtual ~KeyTap() = default;
    // While true, Escape is swallowed and ends the recording.
    virtual void setRecording(bool recording) = 0;
};

struct KeyTapCallbacks
{
    std::function<void()> onDown;
    std::function<void()> onUp;
    std::function<void()> onEscape;
    std::function<void()> onChord; // another key pressed while a lone-modifier hot key is held
};

class KeyTapInstaller
{
public:
    virtual ~KeyTapInstaller() = default;
    // Null when the tap cannot be installed (no X11 keys, no accessibility).
    virtual std::unique_ptr<KeyTap> install(const Hotkey &hotkey, KeyTapCallbacks callbacks) = 0;
};

// The downloadable speech model in the models folder.
class ModelStore
{
public:
    virtual ~ModelStore() = default;
    // The model folder carries its completion marker.
    virtual bool isModelComplete() = 0;
    // Downloads, checks and unpacks the model. `progress` (0…1) may be called on any thread.
    // Fails with a message, also after cancelInstall().
    virtual QCoro::Task<Result<void, QString>> installModel(std::function<void(double)> progress) = 0;
    virtual void cancelInstall() = 0;
    // Deletes the model folder; failures are not reported.
    virtual void remove() = 0;
};
