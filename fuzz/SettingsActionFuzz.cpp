// The hand-off file that carries an action from the settings instance to the notch instance.
// Any process of the user's may write it, so the notch instance reads it as outside input: a
// bounded read, UTF-8 only, one kind from the list and an argument taken as it is.
#include "FuzzSupport.h"

#include "Nuvek/SettingsActionLine.h"

#include <QStringDecoder>

namespace {

using SettingsCopy::SettingsAction;

// What the reader makes of a line written for `action`: the same action, except that an empty
// argument reads back as none (the line then ends in its space).
SettingsAction readBack(const SettingsAction &action)
{
    SettingsAction expected = action;
    if (expected.argument && expected.argument->isEmpty())
        expected.argument.reset();
    return expected;
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray content = FuzzSupport::bytes(data, size);
    const auto action = SettingsCopy::readSettingsAction(content);
    if (action) {
        FUZZ_CHECK(content.size() <= SettingsCopy::maxActionFileSize);
        FUZZ_CHECK(settingsMessageKindFromRaw(rawValue(action->kind)) == action->kind);
        // The line is the kind's name after leading spaces, then the argument after one space;
        // writing the action again gives that line back, less a lone trailing space.
        QString line = QStringDecoder(QStringDecoder::Utf8)(content);
        while (line.startsWith(QLatin1Char(' ')))
            line.remove(0, 1);
        const QString written = SettingsCopy::settingsActionText(action->kind, action->argument);
        FUZZ_CHECK(line == written || (!action->argument && line == written + QLatin1Char(' ')));
        FUZZ_CHECK(!action->argument || !action->argument->isEmpty());
    }

    // The other way round: an action made of the input (the first byte picks the kind, the rest
    // is the argument) survives its line, whenever the line fits.
    if (size == 0)
        return 0;
    const auto kind = SettingsMessageKind(data[0] % (int(SettingsMessageKind::callControls) + 1));
    const std::optional<QString> argument =
        size > 1 ? std::optional(QString::fromUtf8(FuzzSupport::bytes(data + 1, size - 1))) : std::nullopt;
    const SettingsAction made{kind, argument};
    const QByteArray line = SettingsCopy::settingsActionText(kind, argument).toUtf8();
    const auto read = SettingsCopy::readSettingsAction(line);
    if (line.size() > SettingsCopy::maxActionFileSize)
        FUZZ_CHECK(!read);
    else
        FUZZ_CHECK(read && *read == readBack(made));
    return 0;
}
