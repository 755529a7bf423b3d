#pragma once

#include <QString>

#include <optional>

// The messages between the notch instance and the settings instance. The first five travel as
// notifications; the others are actions, which travel in the hand-off file and are announced by
// `action`. Their raw values are the wire names.
enum class SettingsMessageKind {
    show,             // "show": settings instance shows its window (object: page name)
    ready,            // "ready": settings instance has started
    action,           // "action": an action waits in the hand-off file
    changed,          // "changed": preferences or calendar accounts changed
    dictation,        // "dictation": dictation state changed
    tour,             // "tour"
    exportData,       // "export"
    deleteScreenTime, // "deleteScreenTime"
    checkForUpdates,  // "checkForUpdates"
    feedback,         // "feedback"
    dictationRemove,  // "dictationRemove"
    dictationDelete,  // "dictationDelete" (argument: entry identifier)
    dictationClear,   // "dictationClear"
    dictationPaste,   // "dictationPaste" (argument: entry identifier)
    closeSignInTab,   // "closeSignInTab": a sign-in in the settings instance took its redirect
    callControls,     // "callControls": the settings window's browser row (argument: bundle identifier)
};

QString rawValue(SettingsMessageKind kind);
// The kind with exactly this name; none for any other text.
std::optional<SettingsMessageKind> settingsMessageKindFromRaw(const QString &raw);

// The notification that carries `kind`: "app.nuvek.Nuvek.settings.<name>".
QString settingsNotificationName(SettingsMessageKind kind);
