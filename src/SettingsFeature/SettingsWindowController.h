#pragma once

#include "SettingsFeature/SettingsPage.h"
#include "SettingsFeature/SettingsView.h"
#include "SettingsFeature/SettingsWindowInputs.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class FrontWindow;
class QWidget;

// The settings window, one per settings instance: a fixed 680 × 640 window titled
// "Nuvek Settings" with the page sidebar and the selected page.
//
// show(page) creates the window on first use (centred on the screen) and brings it to the
// front. With a page, and on the first show of all, the whole content is made anew for that
// page (General without one): the selected page, an open confirmation or sheet and every other
// piece of page state are dropped. Without a page an existing window only comes to the front
// and keeps what it shows. Closing the window hides it; the controller keeps it for the next
// show. Ctrl+W closes the window and Ctrl+Q quits the application.
class SettingsWindowController : public QObject
{
    Q_OBJECT
public:
    explicit SettingsWindowController(SettingsWindowInputs inputs, QObject *parent = nullptr);
    ~SettingsWindowController() override;

    void show(std::optional<SettingsPage> page); // creates the window on first use
    void close();
    QWidget *window() const;                     // nullptr until the first show

    // The window's current content, or null before the first show.
    SettingsView *view() const { return m_view; }

private:
    void createWindow();
    void setContent(SettingsPage page);

    SettingsWindowInputs m_inputs;
    std::unique_ptr<Clock> m_ownClock;
    FrontWindow *m_front;
    std::unique_ptr<QWidget> m_window;
    QPointer<SettingsView> m_view;
};
