#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

// The key that starts and stops a dictation, as recorded in the settings window.
struct Hotkey
{
    quint16 keyCode = 0;   // the platform's key code
    quint64 modifiers = 0; // modifier flags held with the key
    bool modifierOnly = false; // a modifier key pressed on its own
    QString label;             // the name shown to the user

    bool operator==(const Hotkey &) const = default;
};
size_t qHash(const Hotkey &h, size_t seed = 0);

// A custom replacement applied to transcribed text.
struct DictationWord
{
    QString heard;   // as the recogniser writes it
    QString written; // what is written in its place

    bool operator==(const DictationWord &) const = default;
};
size_t qHash(const DictationWord &w, size_t seed = 0);

// One finished dictation in the history.
struct DictationEntry
{
    QUuid id;
    QDateTime date; // when the text was delivered
    QString text;
    double seconds = 0; // length of the recorded audio

    bool operator==(const DictationEntry &) const = default;
};
size_t qHash(const DictationEntry &e, size_t seed = 0);

// The state of the on-device speech model. Equality only; a NaN fraction never equals anything.
struct DictationModelMissing
{
    bool operator==(const DictationModelMissing &) const = default;
};
struct DictationModelDownloading
{
    double fraction = 0; // 0…1
    bool operator==(const DictationModelDownloading &) const = default;
};
struct DictationModelReady
{
    bool operator==(const DictationModelReady &) const = default;
};
using DictationModelState = std::variant<DictationModelMissing, DictationModelDownloading, DictationModelReady>;

// Why a dictation failed. Equality only.
struct DictationError
{
    QString message; // shown to the user
    bool operator==(const DictationError &) const = default;
};
struct DictationNoSpeech
{
    bool operator==(const DictationNoSpeech &) const = default;
};
struct DictationNoMicrophone
{
    bool operator==(const DictationNoMicrophone &) const = default;
};
struct DictationNoAccessibility
{
    bool operator==(const DictationNoAccessibility &) const = default;
};
using DictationFailure = std::variant<DictationError, DictationNoSpeech, DictationNoMicrophone, DictationNoAccessibility>;

// The state of the dictation controller. Equality only: same case with equal payloads.
struct DictationIdle
{
    bool operator==(const DictationIdle &) const = default;
};
struct DictationListening
{
    QDateTime since; // recording since then
    bool operator==(const DictationListening &) const = default;
};
struct DictationTranscribing
{
    bool operator==(const DictationTranscribing &) const = default;
};
struct DictationDone
{
    QString text;
    bool pasted = false; // pasted into the focused field; false when left on the clipboard
    bool operator==(const DictationDone &) const = default;
};
struct DictationFailed
{
    DictationFailure failure;
    bool operator==(const DictationFailed &) const = default;
};
using DictationState =
    std::variant<DictationIdle, DictationListening, DictationTranscribing, DictationDone, DictationFailed>;
