#pragma once

#include "Platform/BrowserBridge.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The native-messaging manifest that lets the companion extension start nuvek-browser-host.
// It names our extension as the only allowed origin.
namespace NativeHostManifest {

// The host's name as the extension asks for it, and the extension's fixed identifier (it follows
// from the public key in browser-extension/manifest.json).
QString hostName();
QString extensionId();
// "chrome-extension://<id>/"
QString allowedOrigin();

// The manifest's text for the host program at `hostPath` (an absolute path).
QByteArray contents(const QString &hostPath);

// Writes the manifest into `<browserConfigFolder>/NativeMessagingHosts/`, only when the file
// there does not already hold exactly this text; a file there that cannot be read is left as it
// is (and logged). Returns whether the file holds the text afterwards.
bool installInto(const QString &browserConfigFolder, const QString &hostPath);

// installInto() for the user folder of each given browser (BrowserProcesses::configFolder);
// returns the browsers whose folder holds the manifest afterwards.
QList<BrowserKind> installFor(const QList<BrowserKind> &browsers, const QString &hostPath);

}
