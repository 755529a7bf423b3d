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
//                              to the sign-in that waits for it
//   nuvek --help | --version
//
// Qt takes its own options (-platform, -display, -style …) out of the arguments when the
// application object is made; whatever is left must be one of the forms above. A command line
// that is none of them is refused before any window, instance or file is made.
struct CommandLine
{
    enum class Request {
        run,     // go on (before Qt took its options: decided again once it has)
        help,    // print the usage to standard output, exit 0
        version, // print the version to standard output, exit 0
        refused, // print the problem and the usage line to standard error, exit 2
    };
    Request request = Request::run;
    // The name the program was started by ("nuvek"), for what it prints.
    QString program;
    // run: what the launch is given, in one order whatever the order typed: the program, then
    // "--settings" and the page when there is one, or the redirect.
    QStringList arguments;
    // refused: what is wrong, in the words of the argument typed ("unknown option '--bogus'").
    QString problem;
};

// Whether Qt has already taken its own options from the arguments.
enum class QtOptions { notYetTaken, taken };

// `arguments` begin with the program. `redirectScheme` is the sign-in's redirect scheme; empty
// when the build has no sign-in, which then takes no URL. Before Qt took its options, an argument
// that may be one of Qt's leaves a command line that is otherwise wrong to be decided later.
CommandLine parseCommandLine(const QStringList &arguments, const QString &redirectScheme,
                             QtOptions qtOptions = QtOptions::taken);

// Prints what `commandLine` asks for, or why it is refused; the exit code when the program ends
// here, none when it goes on.
std::optional<int> answerCommandLine(const CommandLine &commandLine);
