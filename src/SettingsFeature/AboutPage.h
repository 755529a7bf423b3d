#pragma once

#include "SettingsFeature/AcknowledgementsSheet.h"
#include "SettingsFeature/SettingsForm.h"

#include <QPointer>
#include <QUrl>

#include <functional>

class QPushButton;

// Whether a link may leave the application: only web pages (http, https) and mail addresses
// (mailto) are handed on; anything else could start a program through a scheme handler.
bool isOpenableLink(const QUrl &url);

// The About page: the icon, name and version of the application, "Check for Updates…" only
// when the application can check, the "Help" links, the legal links with the acknowledgements
// sheet, and the copyright line.
//
// Links go to `openUrl` only when isOpenableLink() allows them; the page reports nothing when a
// link cannot be opened. Its other rows call the closures it was given.
class AboutPage : public SettingsForm
{
    Q_OBJECT
public:
    struct Inputs
    {
        std::function<void()> showTour;
        std::function<void()> checkForUpdates; // empty: no update button
        std::function<void()> sendFeedback;
        std::function<bool(const QUrl &)> openUrl;
    };
    explicit AboutPage(Inputs inputs, QWidget *parent = nullptr);

    QLabel *versionLabel() const { return m_version; }
    QPushButton *updateButton() const { return m_update; }
    // The link row titled `title`, or null.
    LinkRow *linkRow(const QString &title) const;
    QList<LinkRow *> linkRows() const { return m_links; }
    // The open acknowledgements sheet, or null.
    AcknowledgementsSheet *acknowledgements() const { return m_sheet; }

private:
    LinkRow *addLink(FormSection *section, const QString &title, const QString &subtitle, std::function<void()> action);
    void open(const QUrl &url) const;
    void showAcknowledgements();

    Inputs m_inputs;
    QLabel *m_version = nullptr;
    QPushButton *m_update = nullptr;
    QList<LinkRow *> m_links;
    QPointer<AcknowledgementsSheet> m_sheet;
};
