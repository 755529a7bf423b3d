#pragma once

#include "Platform/Clock.h"

#include <QCoro/QCoroTask>

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;

// Whether the application has a permission.
enum class AccessStatus {
    notAsked,    // the user has not been asked yet
    granted,     // the permission is given
    denied,      // the user refused; the row offers the desktop's settings
    needsSetup,  // a setup step is needed, which the item's request performs
    unavailable, // nothing on this computer can give it (the item's `unavailable` says why)
};
size_t qHash(AccessStatus status, size_t seed = 0);

// The icon of a permission. A template image is a single-colour mask, drawn white on a blue
// rounded square; any other image is drawn in its own colours. An icon given by how to make it
// is made when first asked for (a row drawn) and kept, for every copy: items made at launch
// decode no image and open no symbol font for a window that may never be shown.
struct AccessIcon
{
    AccessIcon() = default;
    AccessIcon(QImage image, bool isTemplate);
    AccessIcon(std::function<QImage()> make, bool isTemplate);

    QImage image() const;
    bool isTemplate = false;

private:
    struct Source
    {
        std::function<QImage()> make;
        QImage made;
    };
    std::shared_ptr<Source> m_source;
};

// One permission, described by the caller with closures that query and request it.
struct AccessItem
{
    QString id;     // identity in a list
    QString name;   // the row's title
    QString reason; // why the application needs it, under the name
    AccessIcon icon;
    std::function<AccessStatus()> status;        // current status, without asking the user
    std::function<QCoro::Task<>()> request;      // asks the user (or the system); awaited
    std::function<void()> openSettings;          // opens where the user can change it
    QString ask;     // label of the button that asks
    QString granted; // text shown instead of a button once granted
    // Text shown instead of a button while the status is unavailable: why asking cannot help
    // here (a build without the service, a service that is not running).
    QString unavailable;
};

// A permission as a row: the 26 × 26 icon, the name over the reason (spacing 2), a flexible
// space and one trailing control chosen by the status, 12 apart:
//
//   granted     the item's `granted` text in the secondary colour, no button
//   unavailable the item's `unavailable` text in the secondary colour, no button
//   denied      "Open Settings", which calls openSettings
//   needsSetup  "Set up…", which runs the request
//   notAsked    the item's `ask`, which runs the request
//
// The row keeps no state of its own: it asks the item's status when it is shown and then once a
// second while it stays shown (a Clock timer that runs only while the row is visible), so a
// permission granted elsewhere shows within a second. The request runs as a task that awaits
// the item's request and then raises and activates the row's window, whatever the outcome; the
// button stays enabled, so a second press starts a second request.
class AccessRow : public QWidget
{
    Q_OBJECT
public:
    AccessRow(AccessItem item, Clock &clock, QWidget *parent = nullptr);
    ~AccessRow() override;

    const AccessItem &item() const { return m_item; }
    // The status shown now.
    AccessStatus shownStatus() const { return m_status; }
    // The trailing button, and the text shown in its place while granted or unavailable.
    QPushButton *button() const { return m_button; }
    QLabel *statusLabel() const { return m_statusLabel; }

    // Asks the item's status again and updates the trailing control.
    void refresh();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void schedule();
    void buttonPressed();
    void applySecondaryColour();

    AccessItem m_item;
    Clock &m_clock;
    ClockTimer m_tick;
    AccessStatus m_status = AccessStatus::notAsked;
    QPushButton *m_button;
    QLabel *m_statusLabel;
    QLabel *m_reasonLabel = nullptr;
};
