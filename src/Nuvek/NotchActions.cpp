#include "Nuvek/NotchActions.h"

#include <QStringList>

NotchActions::NotchActions(NotchActionsInputs inputs)
    : m_inputs(std::move(inputs))
{
}

void NotchActions::openSettingsFromNotch(SettingsPage page) const
{
    if (m_inputs.collapseAll)
        m_inputs.collapseAll();
    if (m_inputs.openSettingsPage)
        m_inputs.openSettingsPage(page);
}

void NotchActions::openMicrophoneSettings() const
{
    if (m_inputs.collapseAll)
        m_inputs.collapseAll();
    if (m_inputs.openSoundInputSettings)
        m_inputs.openSoundInputSettings();
}

void NotchActions::setUpCallControls() const
{
    if (m_inputs.collapseAll)
        m_inputs.collapseAll();
    const std::optional<QString> name = m_inputs.callBrowser ? m_inputs.callBrowser() : std::nullopt;
    const std::optional<QString> browser = name ? callBrowserNamed(*name) : std::nullopt;
    if (browser && m_inputs.showCallGuide)
        m_inputs.showCallGuide(*browser);
}

const QStringList &NotchActions::callBrowsers()
{
    // A call in Chromium, where it plays Chrome's part, is named after it.
    static const QStringList names{QStringLiteral("Chrome"), QStringLiteral("Chromium"), QStringLiteral("Safari"),
                                   QStringLiteral("Edge"), QStringLiteral("Brave")};
    return names;
}

std::optional<QString> NotchActions::callBrowserNamed(const QString &name)
{
    for (const QString &browser : callBrowsers()) {
        if (browser == name)
            return browser;
    }
    return std::nullopt;
}
