// The media adapter's output as the service reads it, and the texts players give the adapter to
// print. The input is split into lines as arriving in reads of varying size; its lines are
// applied as payloads; and it is printed by the adapter as a player's texts and read back.
#include "FuzzSupport.h"

#include "MediaMonitor/AdapterLineReader.h"
#include "MediaMonitor/MediaPayload.h"
#include "MediaMonitor/adapter/PlayerReport.h"

#include <QJsonObject>

#include <algorithm>
#include <cstring>

namespace {

constexpr qsizetype kCap = 64;
const QDateTime kNow(QDate(2026, 3, 2), QTime(9, 0, 12), Qt::UTC);

// A line over the cap is dropped whole, never in part, and the lines around it come through
// however the bytes are cut into reads.
void checkFraming(const QByteArray &input)
{
    AdapterLineReader reader(kCap);
    QList<QByteArray> lines;
    qsizetype at = 0;
    while (at < input.size()) {
        const qsizetype step = std::min<qsizetype>(1 + uchar(input[at]) % 97, input.size() - at);
        lines += reader.feed(QByteArrayView(input).sliced(at, step));
        FUZZ_CHECK(reader.buffered() <= kCap);
        at += step;
    }
    const QList<QByteArray> pieces = input.split('\n');
    QList<QByteArray> expected;
    int dropped = 0;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
        if (pieces[i].size() > kCap)
            ++dropped;
        else
            expected.append(pieces[i]);
    }
    const QByteArray &tail = pieces.last();
    if (tail.size() > kCap)
        ++dropped;
    FUZZ_CHECK(lines == expected);
    FUZZ_CHECK(reader.droppedLines() == dropped);
    FUZZ_CHECK(reader.buffered() == (tail.size() > kCap ? 0 : tail.size()));
}

MediaPayload withoutPosition(MediaPayload p)
{
    p.remove(QStringLiteral("elapsedTime"));
    p.remove(QStringLiteral("timestamp"));
    return p;
}

// Each payload replaces the adapter's state (only its position may be carried over) and the
// entry of its application alone; applying it again at once changes nothing; and the value it
// gives is the same however often it is built, its cover decoded once.
void checkPayloads(const QList<QByteArray> &lines)
{
    MediaPayloads::AdapterState state;
    std::optional<MediaPayloads::ArtworkCache> artwork;
    for (const QByteArray &line : lines) {
        const std::optional<MediaPayload> payload = AdapterLineReader::payloadOf(line);
        if (!payload)
            continue;
        const QJsonValue idValue = payload->value(QStringLiteral("bundleIdentifier"));
        const std::optional<QString> id = idValue.isString() ? std::optional(idValue.toString()) : std::nullopt;
        auto others = state.saved;
        MediaPayloads::apply(state, *payload, kNow);
        FUZZ_CHECK(withoutPosition(state.payload) == withoutPosition(*payload));
        if (id) {
            FUZZ_CHECK(state.saved.value(*id) == state.payload);
            others.remove(*id);
            auto after = state.saved;
            after.remove(*id);
            FUZZ_CHECK(after == others);
        } else {
            FUZZ_CHECK(state.saved == others);
        }
        if (state.payload == *payload) {
            MediaPayloads::AdapterState again = state;
            MediaPayloads::apply(again, *payload, kNow);
            FUZZ_CHECK(again.payload == state.payload && again.saved == state.saved);
        }

        const auto value = MediaPayloads::nowPlaying(state.payload, id, artwork, kNow);
        FUZZ_CHECK(value.has_value() == state.payload.value(QStringLiteral("title")).isString());
        const int decodes = artwork ? artwork->decodes : -1;
        const bool cached = artwork.has_value();
        FUZZ_CHECK(MediaPayloads::nowPlaying(state.payload, id, artwork, kNow) == value);
        if (cached)
            FUZZ_CHECK(artwork && artwork->decodes == decodes);
    }
}

// Whatever a player's texts hold, the adapter prints one line of valid JSON that reads back as
// those texts (ill-formed UTF-8 becoming U+FFFD).
void checkPrinting(const QByteArray &input)
{
    const std::string text = input.toStdString();
    PlayerState state;
    state.playbackStatus = text;
    state.title = text;
    state.artists = {text, text};
    state.artUrl = text;
    qint64 position = 0;
    std::memcpy(&position, input.constData(), size_t(std::min<qsizetype>(input.size(), sizeof position)));
    const std::string line = PlayerReport::payloadLine(state, text, position, timespec{1'772'442'012, 0});
    FUZZ_CHECK(line.find('\n') == line.size() - 1);

    AdapterLineReader reader;
    const QList<QByteArray> lines = reader.feed(QByteArrayView(line.data(), qsizetype(line.size())));
    FUZZ_CHECK(lines.size() == 1);
    const std::optional<MediaPayload> payload = AdapterLineReader::payloadOf(lines.first());
    FUZZ_CHECK(payload.has_value());
    FUZZ_CHECK(payload->value(QStringLiteral("elapsedTime")).toDouble(-1) == double(std::max<qint64>(position, 0)) / 1e6);
    FUZZ_CHECK(payload->value(QStringLiteral("playing")).toBool() == (text == "Playing"));

    const QString read = payload->value(QStringLiteral("bundleIdentifier")).toString();
    if (QString::fromUtf8(input).toUtf8() == input)
        FUZZ_CHECK(read == QString::fromUtf8(input));
    else
        FUZZ_CHECK(read.contains(QChar::ReplacementCharacter));
    FUZZ_CHECK(payload->value(QStringLiteral("artworkUrl")).toString() == (input.isEmpty() ? QString() : read));
    FUZZ_CHECK(payload->value(QStringLiteral("title")).toString() == (input.isEmpty() ? QString() : read));
    FUZZ_CHECK(payload->value(QStringLiteral("artist")).toString() == read + QStringLiteral(", ") + read);
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = FuzzSupport::bytes(data, size);
    checkFraming(input);
    checkPayloads(input.split('\n'));
    checkPrinting(input);
    return 0;
}
