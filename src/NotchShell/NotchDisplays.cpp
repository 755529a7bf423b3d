#include "NotchShell/NotchDisplays.h"

#include <QGuiApplication>
#include <QScreen>
#include <QUuid>

namespace {
// The namespace of display UUIDs; fixed, so the same monitor always gets the same UUID.
const QUuid kDisplayNamespace(QStringLiteral("{6b1f0c8e-3d4a-5e2b-9c71-0a8d4f2e6b13}"));
} // namespace

ScreenDisplays::ScreenDisplays(QObject *parent)
    : NotchDisplays(parent)
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watch(screen);
        Q_EMIT changed();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &NotchDisplays::changed);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &NotchDisplays::changed);
    for (QScreen *screen : QGuiApplication::screens())
        watch(screen);
}

void ScreenDisplays::watch(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &NotchDisplays::changed);
}

std::optional<QString> ScreenDisplays::displayUUID(const QString &manufacturer, const QString &model,
                                                   const QString &serialNumber, const QString &outputName)
{
    if (manufacturer.isEmpty() && model.isEmpty() && serialNumber.isEmpty() && outputName.isEmpty())
        return std::nullopt;
    QString name = manufacturer + u'\n' + model + u'\n' + serialNumber;
    if (serialNumber.isEmpty())
        name += u'\n' + outputName;
    return QUuid::createUuidV5(kDisplayNamespace, name).toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QString> ScreenDisplays::displayUUID(const QScreen *screen)
{
    if (!screen)
        return std::nullopt;
    return displayUUID(screen->manufacturer(), screen->model(), screen->serialNumber(), screen->name());
}

NotchDisplay ScreenDisplays::display(const QScreen *screen)
{
    // X11 reports no camera housing: there is no safe-area inset to read.
    return NotchDisplay{displayUUID(screen), screen->geometry(), 0, std::nullopt, std::nullopt};
}

QList<NotchDisplay> ScreenDisplays::displays() const
{
    QList<NotchDisplay> result;
    for (const QScreen *screen : QGuiApplication::screens())
        result.append(display(screen));
    return result;
}

std::optional<NotchDisplay> ScreenDisplays::mainDisplay() const
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return display(screen);
    return std::nullopt;
}
