#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program's command line:
//
//   nuvek                      the notch (one per login: a second start ends at once)
//   nuvek --settings [PAGE]    the settings window at PAGE: General, Sessions or About (General
//                              without one); a running settings window turns to the page
//   nuvek URL                  the browser's sign-in redirect (the desktop entry's %u), handed
//                              to the sign-in that waits for it (only in a build with sign-in)
//   nuvek --help | --version
//
// "--settings" anywhere among the arguments makes the settings window, whatever else is there;
// its page is the one the last argument names exactly ("About", not "about"), General when the
// last argument names none. Any other command line is a plain start of the notch. What decides
// nothing is named on standard error and otherwise changes nothing. Qt takes its own options
// (-platform, -display, -style …) out of the arguments when the application object is made.
struct CommandLine
{
    enum class Request {
        run,     // go on with `arguments`
        help,    // print the usage to standard output, exit 0
        version, // print the version to standard output, exit 0
    };
    Request request = Request::run;
    // The name the program was started by ("nuvek"), for what it prints.
    QString program;
    // Whether this build takes the browser's sign-in redirect (it has a sign-in).
    bool takesRedirect = false;
    // run: the arguments as given, the program first; the launch reads its role, page and
    // redirect from them.
    QStringList arguments;
    // run, once Qt took its options: the arguments that decide nothing, in the order given.
    QStringList ignored;
};

// Whether Qt has already taken its own options from the arguments.
enum class QtOptions { notYetTaken, taken };

// `arguments` begin with the program. `redirectScheme` is the sign-in's redirect scheme; empty
// when the build has no sign-in, which then takes no URL. Before Qt took its options nothing is
// named as ignored: Qt's own options are still among the arguments.
CommandLine parseCommandLine(const QStringList &arguments, const QString &redirectScheme,
                             QtOptions qtOptions = QtOptions::taken);

// The usage --help prints.
QString helpText(const CommandLine &commandLine);

// Prints what `commandLine` asks for (the usage, the version, or the line naming what is
// ignored); the exit code when the program ends here, none when it goes on.
std::optional<int> answerCommandLine(const CommandLine &commandLine);
