#include "Nuvek/CommandLine.h"

#include "GoogleCalendar/BrowserCallback.h"
#include "Nuvek/Diagnostics.h"
#include "SettingsFeature/ProductInfo.h"
#include "SettingsFeature/SettingsPage.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QList>
#include <QPair>

#include <algorithm>
#include <cstdio>

namespace {

const QString settingsOption = QStringLiteral("settings");
const QString helpOption = QStringLiteral("help");
const QString versionOption = QStringLiteral("version");

// The program's options; none takes a value. A parser keeps what it parsed, so each parse
// makes its own.
void addOptions(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption(settingsOption));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("h"), helpOption}));
    parser.addOption(QCommandLineOption(QStringList{QStringLiteral("v"), versionOption}));
}

bool looksLikeOption(const QString &argument)
{
    return argument.startsWith(QLatin1Char('-')) && argument != QLatin1String("-") && argument != QLatin1String("--");
}

// The parser's words as the start of a line: "Unexpected value after '--help'." reads
// "unexpected value after '--help'".
QString asProblem(QString text)
{
    text = text.trimmed();
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

// What is wrong with the option `argument` on its own; empty when it is one of the program's.
// It names the argument as typed, where the parser would name the letters of "-settings".
QString optionProblem(const QString &argument)
{
    QCommandLineParser parser;
    addOptions(parser);
    if (parser.parse({QString(), argument}))
        return {};
    if (!parser.unknownOptionNames().isEmpty())
        return QStringLiteral("unknown option '%1'").arg(argument);
    return asProblem(parser.errorText());
}

QString unexpectedArgument(const QString &argument)
{
    return QStringLiteral("unexpected argument '%1'").arg(argument);
}

CommandLine refused(CommandLine line, const QString &problem)
{
    line.request = CommandLine::Request::refused;
    line.problem = problem;
    return line;
}

CommandLine parse(const QStringList &arguments, const QString &redirectScheme)
{
    CommandLine line;
    const QString started = QFileInfo(arguments.value(0)).fileName();
    line.program = started.isEmpty() ? QStringLiteral("nuvek") : started;

    QCommandLineParser parser;
    addOptions(parser);
    if (!parser.parse(arguments)) {
        for (const QString &argument : arguments.mid(1)) {
            if (argument == QLatin1String("--"))
                break;
            if (!looksLikeOption(argument))
                continue;
            if (const QString problem = optionProblem(argument); !problem.isEmpty())
                return refused(line, problem);
        }
        return refused(line, asProblem(parser.errorText()));
    }
    if (parser.isSet(helpOption)) {
        line.request = CommandLine::Request::help;
        return line;
    }
    if (parser.isSet(versionOption)) {
        line.request = CommandLine::Request::version;
        return line;
    }

    const QStringList positional = parser.positionalArguments();
    line.arguments = QStringList{arguments.value(0)};
    if (parser.isSet(settingsOption)) {
        line.arguments << QStringLiteral("--") + settingsOption;
        if (positional.size() > 1)
            return refused(line, unexpectedArgument(positional.at(1)));
        if (positional.size() == 1) {
            // Any page the window has, though the usage names only those it always shows.
            if (!settingsPageFromRaw(positional.first()))
                return refused(line, QStringLiteral("unknown settings page '%1'").arg(positional.first()));
            line.arguments << positional.first();
        }
        return line;
    }
    if (positional.isEmpty())
        return line;
    if (!BrowserCallback::redirectArgument({positional.first()}, redirectScheme))
        return refused(line, unexpectedArgument(positional.first()));
    if (positional.size() > 1)
        return refused(line, unexpectedArgument(positional.at(1)));
    line.arguments << positional.first();
    return line;
}

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// "nuvek [--settings [General|Sessions|About]]"
QString synopsis(const QString &program)
{
    return program + QStringLiteral(" [--settings [General|Sessions|About]]");
}

QString helpText(const QString &program)
{
    const QList<QPair<QString, QString>> rows{
        {program, QStringLiteral("start the notch (a second start while it runs ends at once)")},
        {program + QStringLiteral(" --settings [PAGE]"),
         QStringLiteral("open the settings window at PAGE: General (the default), Sessions or About")},
        {program + QStringLiteral(" URL"),
         QStringLiteral("hand the browser's sign-in redirect to Nuvek (the browser does this)")},
        {QStringLiteral("-h, --help"), QStringLiteral("show this help")},
        {QStringLiteral("-v, --version"), QStringLiteral("show the version")},
    };
    qsizetype width = 0;
    for (const auto &row : rows)
        width = std::max(width, row.first.size());
    QString text = QStringLiteral("Usage: ") + synopsis(program) + QStringLiteral("\n\nA notch at the top of your screen.\n\n");
    for (const auto &[left, right] : rows)
        text += QStringLiteral("  ") + left.leftJustified(width + 3) + right + QLatin1Char('\n');
    return text + QStringLiteral("\nQt's own options (-platform, -display, -style and others) are taken as well.\n");
}

QString versionText(const QString &program)
{
    const QString build = Diagnostics::buildNumber();
    return program + QLatin1Char(' ') + ProductInfo::version()
        + (build.isEmpty() ? QString() : QStringLiteral(" (build %1)").arg(build)) + QLatin1Char('\n');
}

}

CommandLine parseCommandLine(const QStringList &arguments, const QString &redirectScheme, QtOptions qtOptions)
{
    CommandLine line = parse(arguments, redirectScheme);
    // Before Qt took its options, "-style fusion" is an unknown option and a stray argument,
    // and only Qt knows the whole list of its options.
    if (line.request == CommandLine::Request::refused && qtOptions == QtOptions::notYetTaken) {
        for (const QString &argument : arguments.mid(1)) {
            if (looksLikeOption(argument) && !optionProblem(argument).isEmpty()) {
                line.request = CommandLine::Request::run;
                line.problem.clear();
                break;
            }
        }
    }
    return line;
}

std::optional<int> answerCommandLine(const CommandLine &commandLine)
{
    switch (commandLine.request) {
    case CommandLine::Request::run:
        return std::nullopt;
    case CommandLine::Request::help:
        print(stdout, helpText(commandLine.program));
        return 0;
    case CommandLine::Request::version:
        print(stdout, versionText(commandLine.program));
        return 0;
    case CommandLine::Request::refused:
        print(stderr, QStringLiteral("%1: %2; usage: %3\n")
                          .arg(commandLine.program, commandLine.problem, synopsis(commandLine.program)));
        return 2;
    }
    return std::nullopt;
}
