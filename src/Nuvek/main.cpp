#include "GoogleCalendar/GoogleAuth.h"
#include "GoogleCalendar/GoogleConfiguration.h"
#include "Nuvek/AppDelegate.h"
#include "Nuvek/CommandLine.h"
#include "Nuvek/WindowSystem.h"
#include "Platform/AppPaths.h"

#include <QApplication>

int main(int argc, char **argv)
{
    const QString redirectScheme = GoogleAuth::redirectScheme(GoogleConfiguration::clientID());
    // The usage and the version need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const auto exitCode = answerCommandLine(parseCommandLine(arguments, redirectScheme, QtOptions::notYetTaken)))
        return *exitCode;
    if (!prepareQtPlatform(argc, argv)) // a Wayland session runs Qt through XWayland, or says why it cannot
        return 1;
    prepareQtPainting(); // small paints without a round trip to the X server; short-lived paint threads
    QApplication application(argc, argv);
    qtPlatformStarted(); // Qt has its own connection to the display now; the environment is the user's again
    // Qt has taken its own options (-platform, -display, -style …): what is left and decides
    // nothing can be named.
    const CommandLine commandLine = parseCommandLine(application.arguments(), redirectScheme);
    if (const auto exitCode = answerCommandLine(commandLine))
        return *exitCode;
    // The name window managers show for windows without a title of their own.
    QApplication::setApplicationName(QLatin1String(AppPaths::bundleName));
    AppDelegate delegate(LaunchEnvironment::fromSystem(commandLine.arguments));
    // Before the event loop, as a plain Qt program shows its window: what exec() itself sets up
    // (the accessibility bridge) comes after the closed notch is on screen.
    delegate.applicationDidFinishLaunching();
    return application.exec();
}
