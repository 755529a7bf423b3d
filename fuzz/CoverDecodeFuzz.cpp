// Cover art as the music activity decodes it: whatever bytes a web page or a media player names
// as a track's cover, at sizes the sender chooses. Each input is decoded for two drawn sizes.
// Beyond not crashing: no decode allocates more than MusicActivity::maxDecodeBytes at once
// (measured around each decode; scripts/fuzz.sh also runs this target with libFuzzer's
// -malloc_limit_mb at the bound, fuzz/CoverDecode.options); a cover whose header declares no
// size or more than MusicActivity::maxCoverPixels pixels gives no image; any image given is a
// square no larger than the drawn size and no larger than the declared size in either direction
// (never scaled up, never more than the header said), in the form the views paint; a null image
// comes with the white tint, and every tint is opaque and no darker than the notch's floor.
//
// A mutated PNG almost always fails its chunk checksums, which the decoder refuses before it
// looks at the chunk. So a PNG is also decoded with its checksums made right again, which lets
// the mutations of its header (sizes, bit depth, colour type, interlacing) reach the decoder.
#include "FuzzSupport.h"

#include "MusicFeature/MusicActivity.h"
#include "Support/AllocationMeter/AllocationMeter.h"

#include <QBuffer>
#include <QImageReader>

#include <array>

namespace {

constexpr std::array edges{56, 112};

// PNG's CRC-32 (polynomial 0xEDB88320, reflected), bit by bit: inputs are small.
quint32 crc32(const char *data, qsizetype size)
{
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= uchar(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

quint32 bigEndian32(const char *p)
{
    return quint32(uchar(p[0])) << 24 | quint32(uchar(p[1])) << 16 | quint32(uchar(p[2])) << 8 | uchar(p[3]);
}

// The input with the checksum of every whole chunk recomputed; the input itself when it is not
// a PNG.
QByteArray withPngChecksums(const QByteArray &input)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!input.startsWith(signature))
        return input;
    QByteArray fixed = input;
    qsizetype at = signature.size();
    while (fixed.size() - at >= 12) {
        const quint32 length = bigEndian32(fixed.constData() + at);
        if (length > quint32(fixed.size() - at - 12))
            break;
        const qsizetype crcAt = at + 8 + qsizetype(length);
        const quint32 crc = crc32(fixed.constData() + at + 4, 4 + qsizetype(length));
        for (int i = 0; i < 4; ++i)
            fixed[crcAt + i] = char(crc >> (24 - 8 * i));
        at = crcAt + 4;
    }
    return fixed;
}

// The size a fresh reader finds in the header, as decodeCover sees it before decoding.
QSize declaredSize(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).size();
}

void checkDecode(const QByteArray &bytes)
{
    const QSize declared = declaredSize(bytes);
    const bool refused = declared.isEmpty()
                         || qint64(declared.width()) * declared.height() > MusicActivity::maxCoverPixels;
    for (const int edge : edges) {
        MusicActivity::Decoded cover;
        {
            AllocationMeter meter;
            cover = MusicActivity::decodeCover(bytes, edge);
            FUZZ_CHECK(qint64(meter.peak()) <= MusicActivity::maxDecodeBytes);
        }
        const QImage &image = cover.image;
        if (refused)
            FUZZ_CHECK(image.isNull());
        if (image.isNull()) {
            FUZZ_CHECK(cover.tint == QColor(Qt::white));
            continue;
        }
        FUZZ_CHECK(image.width() == image.height()); // the centre square
        FUZZ_CHECK(image.width() <= edge && image.height() <= edge);
        FUZZ_CHECK(image.width() <= declared.width() && image.height() <= declared.height());
        FUZZ_CHECK(image.format() == QImage::Format_ARGB32_Premultiplied);
        FUZZ_CHECK(cover.tint.isValid() && cover.tint.alphaF() == 1.0f);
        FUZZ_CHECK(cover.tint.valueF() >= 0.6f - 1e-4f);
    }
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
    checkDecode(input);
    const QByteArray repaired = withPngChecksums(input);
    if (repaired != input)
        checkDecode(repaired);
    return 0;
}
