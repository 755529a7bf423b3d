#pragma once

#include "SettingsFeature/SettingsPage.h"
#include "SettingsFeature/SettingsWindowInputs.h"

#include <QWidget>

#include <optional>

class QLabel;
class QListWidget;
class QVBoxLayout;

// The settings window's content: the sidebar (190 wide) listing the pages, General, Widgets
// (only with dictation settings), Sessions and About, each with its symbol on a rounded square
// of the page's colour; and the detail, the selected page under its title.
//
// The selected page changes only by a click in the sidebar. A view made for a page the sidebar
// does not list (Widgets without dictation settings) selects no row and shows an empty detail
// under that page's title; with no selection at all the detail shows the General page under
// "General". Each selection makes the page anew.
class SettingsView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int sidebarWidth = 190;

    SettingsView(const SettingsWindowInputs &inputs, Clock &clock, std::optional<SettingsPage> page,
                 QWidget *parent = nullptr);

    std::optional<SettingsPage> page() const { return m_page; }
    // The pages the sidebar lists, in order.
    QList<SettingsPage> sidebarPages() const;
    QListWidget *sidebar() const { return m_sidebar; }
    QString detailTitle() const;
    // The widget of the page shown in the detail (an empty widget for an empty detail).
    QWidget *currentPage() const { return m_current; }

private:
    void selectionChanged();
    void showPage(std::optional<SettingsPage> page);
    QWidget *makePage(SettingsPage page);

    SettingsWindowInputs m_inputs;
    Clock &m_clock;
    std::optional<SettingsPage> m_page;
    QListWidget *m_sidebar;
    QLabel *m_title;
    QVBoxLayout *m_detail;
    QWidget *m_current = nullptr;
};
