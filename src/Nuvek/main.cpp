#include "Nuvek/AppDelegate.h"
#include "Nuvek/WindowSystem.h"
#include "Platform/AppPaths.h"

#include <QApplication>

int main(int argc, char **argv)
{
    if (!prepareQtPlatform(argc, argv)) // a Wayland session runs Qt through XWayland, or says why it cannot
        return 1;
    prepareQtPainting(); // small paints without a round trip to the X server; short-lived paint threads
    QApplication application(argc, argv);
    // The name window managers show for windows without a title of their own.
    QApplication::setApplicationName(QLatin1String(AppPaths::bundleName));
    AppDelegate delegate(LaunchEnvironment::fromSystem(application.arguments()));
    // Before the event loop, as a plain Qt program shows its window: what exec() itself sets up
    // (the accessibility bridge) comes after the closed notch is on screen.
    delegate.applicationDidFinishLaunching();
    return application.exec();
}
