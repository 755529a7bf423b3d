#include "SettingsFeature/GeneralPage.h"

#include "Domain/PreferencesService.h"
#include "SettingsFeature/CalendarAccounts.h"
#include "SettingsFeature/SwitchRow.h"

#include <QMessageBox>
#include <QPushButton>

GeneralPage::GeneralPage(Inputs inputs, Clock &clock, QWidget *parent)
    : SettingsForm(parent)
    , m_inputs(std::move(inputs))
{
    if (PreferencesService *preferences = m_inputs.preferences) {
        m_launchAtLogin = new SwitchRow(
            QStringLiteral("Start at login"), [preferences] { return preferences->launchAtLogin(); },
            [preferences](bool on) { preferences->setLaunchAtLogin(on); }, clock);
        connect(preferences, &PreferencesService::launchAtLoginChanged, m_launchAtLogin, &SwitchRow::refresh);
        addSection()->addRow(m_launchAtLogin);
    }

    m_permissions = addSection(QStringLiteral("Permissions"));
    for (const AccessItem &item : m_inputs.access) {
        auto *row = new AccessRow(item, clock);
        m_permissions->addRow(row);
        m_accessRows << row;
    }
    m_permissions->setFooter(QStringLiteral("You can switch the browser extension off later on your browser’s extensions page, and Bluetooth in your desktop’s settings."));

    if (m_inputs.calendar) {
        m_calendar = new CalendarAccounts(*m_inputs.calendar, clock, m_inputs.canSignIn);
        addWidget(m_calendar);
    }

    m_data = addSection(QStringLiteral("Your data"));
    auto *exportRow = new ActionRow(QStringLiteral("Export Data"), QStringLiteral("Notes, focus sessions and screen time"),
                                    QStringLiteral("Export…"));
    m_export = exportRow->button();
    connect(m_export, &QPushButton::clicked, this, [this] {
        if (m_inputs.exportData)
            m_inputs.exportData();
    });
    m_data->addRow(exportRow);
    auto *deleteRow = new ActionRow(QStringLiteral("Delete Screen Time History"),
                                    QStringLiteral("Removes all saved app usage from this computer"),
                                    QStringLiteral("Delete…"));
    m_delete = deleteRow->button();
    SettingsStyle::setButtonTone(m_delete, SettingsStyle::Tone::red);
    connect(m_delete, &QPushButton::clicked, this, &GeneralPage::confirmDelete);
    m_data->addRow(deleteRow);
    m_data->setFooter(QStringLiteral("Your data stays on this computer. Nuvek never uploads it."));
}

void GeneralPage::confirmDelete()
{
    // On the settings window, owned by this page: replacing the window's content takes an open
    // confirmation with it.
    openConfirmation(
        m_confirmation, this, QStringLiteral("Delete screen time history?"),
        QStringLiteral("This removes all saved app usage from this computer. You cannot undo this."),
        QStringLiteral("Delete"), [this] {
            if (m_inputs.deleteScreenTime)
                m_inputs.deleteScreenTime();
        });
}
