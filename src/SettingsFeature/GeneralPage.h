#pragma once

#include "DesignSystem/AccessRow.h"
#include "SettingsFeature/SettingsForm.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>

class CalendarAccounts;
class CalendarService;
class Clock;
class PreferencesService;
class SwitchRow;

// The General page: "Start at login", the permissions the application uses, the calendar
// accounts, and "Your data" with the export and the deletion of the screen-time history.
//
// "Export…" calls exportData on every click, without asking. "Delete…" opens a confirmation
// ("Delete screen time history?") on the settings window; only its "Delete" calls
// deleteScreenTime, once; cancelling calls nothing. The page stores nothing itself: the switch
// writes through the preferences and always shows their current value, so a start at login the
// desktop refused shows off again at once.
class GeneralPage : public SettingsForm
{
    Q_OBJECT
public:
    struct Inputs
    {
        PreferencesService *preferences = nullptr; // no switch without it
        CalendarService *calendar = nullptr;       // no calendar section without it
        QList<AccessItem> access;
        std::function<void()> exportData;
        std::function<void()> deleteScreenTime;
        bool canSignIn = true; // false: this build has no Google sign-in
    };
    GeneralPage(Inputs inputs, Clock &clock, QWidget *parent = nullptr);

    SwitchRow *launchAtLoginRow() const { return m_launchAtLogin; }
    QList<AccessRow *> accessRows() const { return m_accessRows; }
    CalendarAccounts *calendarAccounts() const { return m_calendar; }
    FormSection *permissionsSection() const { return m_permissions; }
    FormSection *dataSection() const { return m_data; }
    QPushButton *exportButton() const { return m_export; }
    QPushButton *deleteButton() const { return m_delete; }
    // The open delete confirmation, or null.
    QMessageBox *deleteConfirmation() const { return m_confirmation; }

private:
    void confirmDelete();

    Inputs m_inputs;
    SwitchRow *m_launchAtLogin = nullptr;
    QList<AccessRow *> m_accessRows;
    FormSection *m_permissions = nullptr;
    CalendarAccounts *m_calendar = nullptr;
    FormSection *m_data = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_delete = nullptr;
    QPointer<QMessageBox> m_confirmation;
};
