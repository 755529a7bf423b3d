#include "SettingsFeature/SessionsPage.h"

#include "Domain/PreferencesService.h"
#include "SettingsFeature/SwitchRow.h"

SessionsPage::SessionsPage(PreferencesService *preferences, Clock &clock, QWidget *parent)
    : SettingsForm(parent)
{
    if (!preferences)
        return;
    m_endSound = new SwitchRow(
        QStringLiteral("End sound"), [preferences] { return preferences->endSound(); },
        [preferences](bool on) { preferences->setEndSound(on); }, clock);
    connect(preferences, &PreferencesService::endSoundChanged, m_endSound, &SwitchRow::refresh);
    addSection()->addRow(m_endSound);
}
