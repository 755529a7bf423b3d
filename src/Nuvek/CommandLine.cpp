#include "Nuvek/CommandLine.h"

#include "GoogleCalendar/BrowserCallback.h"
#include "Nuvek/Diagnostics.h"
#include "Nuvek/SettingsCopy.h"
#include "SettingsFeature/ProductInfo.h"

#include <QFileInfo>
#include <QList>
#include <QPair>

#include <algorithm>
#include <cstdio>

namespace {

// --help or --version, whichever comes first; run when neither is there.
CommandLine::Request informationAsked(const QStringList &arguments)
{
    for (const QString &argument : arguments.mid(1)) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return CommandLine::Request::help;
        if (argument == QLatin1String("--version") || argument == QLatin1String("-v"))
            return CommandLine::Request::version;
    }
    return CommandLine::Request::run;
}

// The arguments after the program that the launch does not read: in the settings role all but
// "--settings" and the page the last one names; in the notch role all but the redirect.
QStringList ignoredArguments(const QStringList &arguments, const QString &redirectScheme)
{
    QStringList ignored = arguments.mid(1);
    if (SettingsCopy::isSettingsMode(arguments)) {
        ignored.removeAll(QStringLiteral("--settings"));
        if (SettingsCopy::launchPage(arguments))
            ignored.removeLast();
    } else if (const auto redirect = BrowserCallback::redirectArgument(arguments.mid(1), redirectScheme)) {
        ignored.removeOne(*redirect);
    }
    return ignored;
}

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QString versionText(const QString &program)
{
    const QString build = Diagnostics::buildNumber();
    return program + QLatin1Char(' ') + ProductInfo::version()
        + (build.isEmpty() ? QString() : QStringLiteral(" (build %1)").arg(build)) + QLatin1Char('\n');
}

QString quoted(const QStringList &arguments)
{
    QStringList words;
    for (const QString &argument : arguments)
        words << QLatin1Char('\'') + argument + QLatin1Char('\'');
    return words.join(QStringLiteral(", "));
}

}

QString helpText(const CommandLine &line)
{
    const QString &program = line.program;
    QList<QPair<QString, QString>> rows{
        {program, QStringLiteral("start the notch (a second start while it runs ends at once)")},
        {program + QStringLiteral(" --settings [PAGE]"),
         QStringLiteral("open the settings window at PAGE: General (the default), Sessions or About")},
    };
    if (line.takesRedirect)
        rows.append({program + QStringLiteral(" URL"),
                     QStringLiteral("hand the browser's sign-in redirect to Nuvek (the browser does this)")});
    rows.append({QStringLiteral("-h, --help"), QStringLiteral("show this help")});
    rows.append({QStringLiteral("-v, --version"), QStringLiteral("show the version")});
    qsizetype width = 0;
    for (const auto &row : rows)
        width = std::max(width, row.first.size());
    QString text = QStringLiteral("Usage: ") + program + QStringLiteral(" [--settings [General|Sessions|About]]")
        + QStringLiteral("\n\nA notch at the top of your screen.\n\n");
    for (const auto &[left, right] : rows)
        text += QStringLiteral("  ") + left.leftJustified(width + 3) + right + QLatin1Char('\n');
    return text + QStringLiteral("\nQt's own options (-platform, -display, -style and others) are taken as well. "
                                 "Other arguments are ignored.\n");
}

CommandLine parseCommandLine(const QStringList &arguments, const QString &redirectScheme, QtOptions qtOptions)
{
    CommandLine line;
    const QString started = QFileInfo(arguments.value(0)).fileName();
    line.program = started.isEmpty() ? QStringLiteral("nuvek") : started;
    line.takesRedirect = !redirectScheme.isEmpty();
    line.arguments = arguments;
    // "--settings" decides the role whatever else is there, --help and --version included.
    if (!SettingsCopy::isSettingsMode(arguments))
        line.request = informationAsked(arguments);
    if (line.request == CommandLine::Request::run && qtOptions == QtOptions::taken)
        line.ignored = ignoredArguments(arguments, redirectScheme);
    return line;
}

std::optional<int> answerCommandLine(const CommandLine &commandLine)
{
    switch (commandLine.request) {
    case CommandLine::Request::run:
        if (!commandLine.ignored.isEmpty())
            print(stderr, QStringLiteral("%1: ignoring %2\n").arg(commandLine.program, quoted(commandLine.ignored)));
        return std::nullopt;
    case CommandLine::Request::help:
        print(stdout, helpText(commandLine));
        return 0;
    case CommandLine::Request::version:
        print(stdout, versionText(commandLine.program));
        return 0;
    }
    return std::nullopt;
}
