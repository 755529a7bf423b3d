#pragma once

#include "SettingsFeature/SettingsPage.h"

#include <QString>

#include <functional>
#include <optional>

// What the notch's actions work with. Empty closures stand for parts that do not exist yet.
struct NotchActionsInputs
{
    std::function<void()> collapseAll;                          // every expanded panel
    std::function<void(std::optional<SettingsPage>)> openSettingsPage; // through the settings instance
    // Opens the desktop's settings of the microphone (the sound input settings).
    std::function<void()> openSoundInputSettings;
    // The browser name of the call the call activity shows, none without a call.
    std::function<std::optional<QString>()> callBrowser;
    // Runs the call-controls setup guide for a browser ("Chrome", "Chromium", "Safari", "Edge",
    // "Brave"); it must return at once and do its work later.
    std::function<void(const QString &browser)> showCallGuide;
};

// The small actions the notch's pages are given.
class NotchActions
{
public:
    explicit NotchActions(NotchActionsInputs inputs);

    // Collapses the notch and shows the settings window at `page`.
    void openSettingsFromNotch(SettingsPage page) const;
    // Collapses the notch and opens the desktop's microphone settings.
    void openMicrophoneSettings() const;
    // Collapses the notch; then, for a call in a browser the setup guide knows, runs its guide.
    void setUpCallControls() const;

    // The browsers the call controls can be set up in, by name, in the order they are matched.
    static const QStringList &callBrowsers();
    // The known browser of that name (exact match), or none.
    static std::optional<QString> callBrowserNamed(const QString &name);

private:
    NotchActionsInputs m_inputs;
};
