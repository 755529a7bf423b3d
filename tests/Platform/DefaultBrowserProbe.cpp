// Prints the desktop's handler of https addresses as the application finds it, in the
// environment it was started with: the desktop file's identifier on the first line, the
// supported browser it stands for ("chromium", ...) on the second; empty lines for none.
#include "Platform/BrowserProcesses.h"
#include "Platform/DefaultApplication.h"

#include <cstdio>

int main()
{
    const auto handler = DefaultApplication::forScheme(QStringLiteral("https"));
    const auto kind = BrowserProcesses::defaultBrowser();
    std::printf("%s\n%s\n", handler ? qPrintable(handler->desktopId) : "", kind ? qPrintable(BrowserKinds::key(*kind)) : "");
    return 0;
}
