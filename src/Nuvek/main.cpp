#include "Nuvek/AppDelegate.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    AppDelegate delegate(LaunchEnvironment::fromSystem(application.arguments()));
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return application.exec();
}
