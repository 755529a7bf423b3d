// nuvek-browser-host's input: the bytes a browser writes to its standard input (native-messaging
// frames from the extension), split into reads of any size, and the request texts the
// application sends it. The host must cut the stream into the same frames however it arrives,
// refuse a length over the bound as soon as it is read (never waiting for, or keeping, the body
// it announces), relay only messages the application accepts, unchanged, and write only
// well-formed requests as one frame each.
#include "FuzzSupport.h"

#include "BrowserHost.h"
#include "Platform/BridgeMessages.h"

#include <QList>

#include <cstring>

namespace {

struct Frames
{
    QList<QByteArray> bodies;
    bool refused = false;
    bool partial = false;
    bool operator==(const Frames &) const = default;
};

quint32 lengthAt(const QByteArray &stream, qsizetype at)
{
    quint32 length = 0;
    std::memcpy(&length, stream.constData() + at, sizeof length);
    return length;
}

// The frames of a whole stream, walked by hand.
Frames expected(const QByteArray &stream)
{
    Frames frames;
    qsizetype at = 0;
    while (stream.size() - at >= 4) {
        const quint32 length = lengthAt(stream, at);
        if (length > quint32(BridgeMessages::maxMessageBytes)) {
            frames.refused = true;
            return frames;
        }
        if (stream.size() - at - 4 < qsizetype(length))
            break;
        frames.bodies << stream.mid(at + 4, length);
        at += 4 + qsizetype(length);
    }
    frames.partial = at < stream.size();
    return frames;
}

// The frames as the host's reader gives them, the stream arriving in reads whose sizes follow
// `seed` (0: one read). After the stream, more input must change nothing once it was refused.
Frames read(const QByteArray &stream, uint8_t seed)
{
    BridgeMessages::FrameReader reader;
    Frames frames;
    qsizetype at = 0;
    uint32_t state = seed;
    while (at < stream.size()) {
        state = state * 1103515245u + 12345u;
        const qsizetype size = seed == 0 ? stream.size() : 1 + qsizetype((state >> 16) % 64);
        reader.append(stream.mid(at, size));
        at += size;
        while (auto body = reader.next())
            frames.bodies << *body;
    }
    frames.refused = reader.refused();
    frames.partial = reader.hasPartial();
    if (frames.refused) {
        reader.append(BridgeMessages::frame("{}"));
        FUZZ_CHECK(!reader.next() && !reader.hasPartial());
    }
    return frames;
}

void checkRelay(const QByteArray &body)
{
    const std::optional<QString> relayed = BrowserHost::relayText(body);
    if (!relayed)
        return;
    const auto sent = BridgeMessages::parseObject(body);
    const auto received = BridgeMessages::parseObject(relayed->toUtf8());
    FUZZ_CHECK(sent && received);
    FUZZ_CHECK(*received == *sent);
    FUZZ_CHECK(BridgeMessages::isFromExtension(*received));
}

void checkRequest(const QString &text)
{
    const QByteArray frame = BrowserHost::requestFrame(text);
    if (frame.isEmpty())
        return;
    BridgeMessages::FrameReader reader;
    reader.append(frame);
    const auto body = reader.next();
    FUZZ_CHECK(body && !reader.next() && !reader.hasPartial());
    const auto asked = BridgeMessages::parseObject(text.toUtf8());
    const auto written = BridgeMessages::parseObject(*body);
    FUZZ_CHECK(asked && written);
    FUZZ_CHECK(*written == *asked);
    FUZZ_CHECK(BridgeMessages::isRequest(*written));
}

}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQtMessages();
    return 0;
}

// The first byte chooses the sizes of the reads; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray stream = FuzzSupport::bytes(data + 1, size - 1);
    const Frames want = expected(stream);
    FUZZ_CHECK(read(stream, 0) == want);
    FUZZ_CHECK(read(stream, data[0]) == want);
    for (const QByteArray &body : want.bodies) {
        FUZZ_CHECK(body.size() <= BridgeMessages::maxMessageBytes);
        checkRelay(body);
        // The same bytes as a request from the application.
        checkRequest(QString::fromUtf8(body));
    }
    return 0;
}
