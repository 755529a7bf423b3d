#pragma once

#include "NotchShell/NotchController.h"

#include <QList>
#include <QObject>

#include <optional>

class QScreen;

// The connected displays, in the order the system lists them, and the main one.
class NotchDisplays : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QList<NotchDisplay> displays() const = 0;
    virtual std::optional<NotchDisplay> mainDisplay() const = 0;

Q_SIGNALS:
    // A display was connected or disconnected, or one changed its geometry.
    void changed();
};

// The displays Qt knows (QGuiApplication::screens(); the primary screen is the main display).
class ScreenDisplays final : public NotchDisplays
{
    Q_OBJECT
public:
    explicit ScreenDisplays(QObject *parent = nullptr);

    QList<NotchDisplay> displays() const override;
    std::optional<NotchDisplay> mainDisplay() const override;

    // The UUID text of a screen's display: a name-based (version 5) UUID of the monitor's
    // manufacturer, model and serial number, so it stays the same across runs and ports. A
    // monitor that reports no serial number adds the output's name (DP-1, HDMI-2…), so two
    // identical monitors stay apart. None when the screen reports nothing at all.
    static std::optional<QString> displayUUID(const QScreen *screen);
    static std::optional<QString> displayUUID(const QString &manufacturer, const QString &model,
                                              const QString &serialNumber, const QString &outputName);
    static NotchDisplay display(const QScreen *screen);

private:
    void watch(QScreen *screen);
};
