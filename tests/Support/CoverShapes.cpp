#include "Support/CoverShapes.h"

#include "MusicFeature/MusicActivity.h"

#include <QtEndian>

#include <algorithm>
#include <cstdio> // jpeglib.h uses FILE without including it
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace CoverShapes {

namespace {

void append(QByteArray &out, png_bytep data, size_t length)
{
    out.append(reinterpret_cast<const char *>(data), qsizetype(length));
}

uchar pattern(qint64 x, qint64 y, int cell)
{
    return uchar((y / cell) * 37 + (x / cell) * 53);
}

QByteArray littleEndian16(int value)
{
    QByteArray bytes(2, 0);
    qToLittleEndian<quint16>(quint16(value), bytes.data());
    return bytes;
}

} // namespace

QByteArray png(int width, int height, int bitDepth, int colorType, bool interlaced, int cell)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out, [](png_structp p, png_bytep data, size_t length) { append(*static_cast<QByteArray *>(png_get_io_ptr(p)), data, length); },
        [](png_structp) {});
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const png_color palette[2] = {{255, 0, 0}, {0, 0, 255}};
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_PLTE(png, info, palette, 2);
    png_write_info(png, info);
    const int channels = colorType == 2 ? 3 : colorType == 4 ? 2 : colorType == 6 ? 4 : 1;
    const size_t rowBytes = (size_t(width) * size_t(channels) * size_t(bitDepth) + 7) / 8;
    std::vector<png_byte> row(rowBytes);
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) {
            for (size_t x = 0; x < rowBytes; ++x)
                row[x] = colorType == PNG_COLOR_TYPE_PALETTE ? png_byte(pattern(qint64(x), y, cell) & (bitDepth == 8 ? 1 : 0))
                                                             : pattern(qint64(x), y, cell);
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

namespace {

QByteArray pngChunk(const QByteArray &type, const QByteArray &data)
{
    QByteArray bytes(4, 0);
    qToBigEndian<quint32>(quint32(data.size()), bytes.data());
    const QByteArray body = type + data;
    QByteArray crc(4, 0);
    qToBigEndian<quint32>(quint32(::crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))),
                          crc.data());
    return bytes + body + crc;
}

QByteArray pngStart(int width, int height, int bitDepth, int colorType)
{
    QByteArray header(13, 0);
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = char(bitDepth);
    header[9] = char(colorType);
    return QByteArrayLiteral("\x89PNG\r\n\x1a\n") + pngChunk("IHDR", header);
}

// Deflate's bits, least significant first; Huffman codes go in most significant bit first.
class BitWriter
{
public:
    void bits(quint32 value, int count)
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1);
    }
    void code(quint32 value, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    QByteArray bytes() const { return m_bytes; }

private:
    void bit(quint32 b)
    {
        if (m_used == 0)
            m_bytes.append('\0');
        m_bytes[m_bytes.size() - 1] = char(uchar(m_bytes.back()) | b << m_used);
        m_used = (m_used + 1) % 8;
    }
    QByteArray m_bytes;
    int m_used = 0;
};

} // namespace

QByteArray pngHeader(int width, int height, int bitDepth, int colorType)
{
    // The data: the start of a zlib stream, nothing more.
    return pngStart(width, height, bitDepth, colorType) + pngChunk("IDAT", QByteArrayLiteral("\x78\x01"));
}

QByteArray pngEmptyBlocks(int side, int blocks)
{
    BitWriter out;
    out.bits(0x78, 8);
    out.bits(0x01, 8);
    for (int i = 0; i < blocks; ++i) {
        out.bits(0, 1); // not the last
        out.bits(2, 2); // codes of its own
        out.bits(0, 5); // 257 literal and length codes
        out.bits(0, 5); // 1 distance code
        out.bits(14, 4); // 18 lengths of the code-length code, in deflate's order:
        for (const int length : {0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2}) // 16, 17, 18, 0, …, 1
            out.bits(quint32(length), 3);
        // The code-length code: 18 is "0", 0 is "10", 1 is "11". Literal 0 and the end of block
        // get one bit each, everything between none; no distance code.
        out.code(3, 2);
        out.code(0, 1);
        out.bits(127, 7); // 138 zeros
        out.code(0, 1);
        out.bits(106, 7); // 117 zeros
        out.code(3, 2);
        out.code(2, 2);
        out.code(1, 1); // end of block
    }
    // The rows, grey, filter byte 0, in one stored block that is the last.
    const QByteArray rows = (QByteArray(1, 0) + QByteArray(side, '\x80')).repeated(side);
    out.bits(1, 1); // the last
    out.bits(0, 2); // stored, from the next whole byte
    QByteArray data = out.bytes();
    QByteArray length(4, 0);
    qToLittleEndian<quint16>(quint16(rows.size()), length.data());
    qToLittleEndian<quint16>(quint16(~rows.size()), length.data() + 2);
    data += length + rows;
    QByteArray adler(4, 0);
    qToBigEndian<quint32>(quint32(::adler32(1, reinterpret_cast<const Bytef *>(rows.constData()), uInt(rows.size()))),
                          adler.data());
    data += adler;
    return pngStart(side, side, 8, 0) + pngChunk("IDAT", data) + pngChunk("IEND", {});
}

namespace {

// A JPEG compressed into memory: `setUp` changes the defaults, `write` hands the image over and
// finishes the compression (what it hands over by reference must live until then).
QByteArray compressJpeg(int width, int height, int components, const std::function<void(jpeg_compress_struct &)> &setUp,
                        const std::function<void(jpeg_compress_struct &)> &write)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr error{};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&info);
    setUp(info);
    write(info);
    jpeg_destroy_compress(&info);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

// A JPEG of `components` at `quality` whose rows `fill` writes, `y` the row.
QByteArray writeJpeg(int width, int height, int components, bool progressive, bool subsampled, int quality,
                     bool arithmetic, const std::function<void(int y, JSAMPLE *row)> &fill)
{
    const auto setUp = [&](jpeg_compress_struct &info) {
        jpeg_set_quality(&info, quality, TRUE);
        if (components > 1 && !subsampled)
            info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
        if (progressive)
            jpeg_simple_progression(&info);
        info.arith_code = arithmetic ? TRUE : FALSE;
    };
    return compressJpeg(width, height, components, setUp, [&](jpeg_compress_struct &info) {
        jpeg_start_compress(&info, TRUE);
        std::vector<JSAMPLE> row(size_t(width) * size_t(components));
        while (info.next_scanline < info.image_height) {
            fill(int(info.next_scanline), row.data());
            JSAMPROW rows[] = {row.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
    });
}

} // namespace

QByteArray jpeg(int width, int height, int components, bool progressive, bool subsampled, int cell, bool arithmetic)
{
    const size_t columns = size_t(width) * size_t(components);
    return writeJpeg(width, height, components, progressive, subsampled, 75, arithmetic, [&](int y, JSAMPLE *row) {
        for (size_t x = 0; x < columns; ++x)
            row[x] = pattern(qint64(x), y, cell);
    });
}

QByteArray photo(int width, int height, bool progressive, bool arithmetic)
{
    quint32 noise = 1;
    return writeJpeg(width, height, 3, progressive, true, 90, arithmetic, [&](int y, JSAMPLE *row) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const int smooth = (x * (c + 1) * 97 / width + y * (3 - c) * 61 / height) % 256;
                row[x * 3 + c] = JSAMPLE(std::clamp(smooth + int(noise >> 28) - 8, 0, 255));
            }
        }
    });
}

namespace {

// The start of a progressive grey JPEG of `side` × `side` up to its first scan: quantisation,
// and, Huffman-coded, one DC and one AC code, each a single code of one bit: the DC difference
// 0, and the AC run of 2^14 or more blocks that hold nothing more in the band. Arithmetic-coded,
// the coding's default conditioning.
QByteArray greyProgressive(int side, bool arithmetic = false)
{
    QByteArray sizes(4, 0);
    qToBigEndian<quint16>(quint16(side), sizes.data());
    qToBigEndian<quint16>(quint16(side), sizes.data() + 2);
    const auto oneCode = [](char tableClass, char symbol) {
        return QByteArray("\xff\xc4\x00\x14", 4) + QByteArray(1, tableClass) + QByteArray(1, 1) + QByteArray(15, 0)
             + QByteArray(1, symbol);
    };
    return QByteArrayLiteral("\xff\xd8")
         + QByteArrayLiteral("\xff\xdb\x00\x43\x00") + QByteArray(64, 1) // quantisation
         + (arithmetic ? QByteArrayLiteral("\xff\xca\x00\x0b\x08") : QByteArrayLiteral("\xff\xc2\x00\x0b\x08"))
         + sizes + QByteArray("\x01\x01\x11\x00", 4)
         + (arithmetic ? QByteArray() : oneCode(0x00, 0x00) + oneCode(0x10, char(0xe0)));
}

// The header of a scan of the one component: coefficients `first` to `last`, successive
// approximation `high` and `low`.
QByteArray greyScan(int first, int last, int high, int low)
{
    return QByteArray("\xff\xda\x00\x08\x01\x01\x00", 7) + char(first) + char(last) + char(high << 4 | low);
}

} // namespace

QByteArray jpegScans(int side, int scans, bool arithmetic)
{
    QByteArray bytes = greyProgressive(side, arithmetic);
    for (int i = 0; i < scans; ++i)
        bytes += greyScan(0, 0, 0, 0);
    return bytes + QByteArrayLiteral("\xff\xd9");
}

QByteArray jpegRefinements(int side, int scans)
{
    // Without data a decoder leaves the rest of the scan alone, so each refinement carries its
    // runs: 15 bits of zeros each (the code and 14 bits of length), 2^14 blocks a run.
    const qint64 blocks = qint64((side + 7) / 8) * ((side + 7) / 8);
    const QByteArray runs(int(((blocks + 16383) / 16384 * 15 + 7) / 8), 0);
    QByteArray bytes = greyProgressive(side) + greyScan(0, 0, 0, 0) + greyScan(1, 63, 0, 1);
    for (int i = 2; i < scans; ++i)
        bytes += greyScan(1, 63, 1, 0) + runs;
    return bytes + QByteArrayLiteral("\xff\xd9");
}

QByteArray arithmeticLargest(int side)
{
    const auto setUp = [](jpeg_compress_struct &info) { info.arith_code = TRUE; };
    return compressJpeg(side, side, 1, setUp, [side](jpeg_compress_struct &info) {
        const auto blocks = JDIMENSION((side + 7) / 8);
        jvirt_barray_ptr coefficients[] = {info.mem->request_virt_barray(reinterpret_cast<j_common_ptr>(&info),
                                                                         JPOOL_IMAGE, FALSE, blocks, blocks, 1)};
        jpeg_write_coefficients(&info, coefficients);
        for (JDIMENSION y = 0; y < blocks; ++y) {
            JBLOCKARRAY row = info.mem->access_virt_barray(reinterpret_cast<j_common_ptr>(&info), coefficients[0], y, 1, TRUE);
            for (JDIMENSION x = 0; x < blocks; ++x)
                std::fill(row[0][x], row[0][x] + DCTSIZE2, JCOEF(16384));
        }
        jpeg_finish_compress(&info);
    });
}

QByteArray gif(int screenWidth, int screenHeight, int frameWidth, int frameHeight)
{
    return QByteArrayLiteral("GIF89a") + littleEndian16(screenWidth) + littleEndian16(screenHeight)
         + QByteArrayLiteral("\x80\x00\x00") + QByteArray("\x00\x00\x00\xff\xff\xff", 6) // two colours
         + QByteArrayLiteral("\x2c") + littleEndian16(0) + littleEndian16(0) + littleEndian16(frameWidth)
         + littleEndian16(frameHeight) + QByteArray("\x00\x02\x02\x44\x01\x00\x3b", 7);
}

QByteArray iconWithPng(int side, const QByteArray &png)
{
    QByteArray entry(16, 0);
    entry[0] = char(side & 0xff); // 0 is 256
    entry[1] = char(side & 0xff);
    qToLittleEndian<quint16>(1, entry.data() + 4);  // planes
    qToLittleEndian<quint16>(32, entry.data() + 6); // bits a pixel
    qToLittleEndian<quint32>(quint32(png.size()), entry.data() + 8);
    qToLittleEndian<quint32>(6 + 16, entry.data() + 12);
    return QByteArray("\x00\x00\x01\x00\x01\x00", 6) + entry + png;
}

namespace {

// What a decode may hold at once to show a cover at `drawn`: twice the drawn square, and `read`,
// what its decoder holds to read the file.
qint64 aim(int drawn, qint64 read)
{
    return 2 * qint64(drawn) * drawn * 4 + read;
}

// What libjpeg holds to read a JPEG scaled for `drawn` as the decoder should (by the largest of
// 1/8, 1/4 and 1/2 that leaves the shorter side no smaller than drawn): its tables and pools,
// its rows at the scaled width and ours (20 bytes a column), and a progressive one's
// coefficients of the whole image (128 bytes a block, each component's blocks in whole MCUs).
qint64 jpegRead(int width, int height, int components, bool progressive, bool subsampled, int drawn)
{
    const int side = std::min(width, height);
    int scale = 8;
    while (scale > 1 && (side + scale - 1) / scale < drawn)
        scale /= 2;
    const qint64 columns = (width + scale - 1) / scale;
    qint64 blocks = 0;
    if (progressive) {
        const int factor = components == 3 && subsampled ? 2 : 1; // luma's blocks a chroma block
        const auto count = [](qint64 pixels, qint64 perBlock, qint64 whole) {
            return ((pixels + perBlock - 1) / perBlock + whole - 1) / whole * whole;
        };
        blocks = count(width, 8, factor) * count(height, 8, factor)
               + (components - 1) * count(width, 8 * factor, 1) * count(height, 8 * factor, 1);
    }
    return 32 * 1024 + 20 * columns + blocks * 128;
}

// What libpng holds, which cannot scale: its two rows (up to 8 bytes a column) and ours of 4,
// zlib's window and state and its own, and for an interlaced image the sums of every drawn
// pixel (16 bytes each).
qint64 pngRead(int width, bool interlaced, int drawn)
{
    return 64 * 1024 + 20 * qint64(width) + (interlaced ? qint64(drawn) * drawn * 16 : 0);
}

CoverShape shownJpeg(const char *name, int width, int height, int components, bool progressive, bool subsampled = true)
{
    const int drawn = std::min({width, height, edge});
    return {name, [=] { return jpeg(width, height, components, progressive, subsampled); }, drawn,
            aim(drawn, jpegRead(width, height, components, progressive, subsampled, drawn))};
}

CoverShape shownPhoto(const char *name, int side, bool progressive, bool arithmetic)
{
    const int drawn = std::min(side, edge);
    return {name, [=] { return photo(side, side, progressive, arithmetic); }, drawn,
            aim(drawn, jpegRead(side, side, 3, progressive, true, drawn))};
}

CoverShape shownPng(const char *name, int width, int height, int bitDepth, int colorType, bool interlaced)
{
    const int drawn = std::min({width, height, edge});
    return {name, [=] { return png(width, height, bitDepth, colorType, interlaced); }, drawn,
            aim(drawn, pngRead(width, interlaced, drawn))};
}

// A crafted progressive grey JPEG of `side` × `side`, refused after reading part of it.
CoverShape refusedGrey(const char *name, int side, const std::function<QByteArray()> &bytes)
{
    return {name, bytes, 0, aim(edge, jpegRead(side, side, 1, true, false, edge))};
}

} // namespace

const QList<CoverShape> &all()
{
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = 1024 * KiB;
    static const QList<CoverShape> shapes{
        // Covers as they come.
        shownJpeg("JPEG 640 × 640", 640, 640, 3, false),
        shownJpeg("JPEG 3000 × 3000", 3000, 3000, 3, false),
        shownJpeg("JPEG 3000 × 3000 progressive", 3000, 3000, 3, true),
        shownJpeg("JPEG 1200 × 800 grey", 1200, 800, 1, false),
        shownPng("PNG 1000 × 1000 RGBA", 1000, 1000, 8, 6, false),
        shownPng("PNG 512 × 512 palette", 512, 512, 8, 3, false),
        shownPng("PNG 600 × 600 interlaced", 600, 600, 8, 2, true),
        // The shapes.
        {"GIF 5000² screen, 1 × 1 frame", [] { return gif(5000, 5000, 1, 1); }, 0, 256 * KiB},
        {"GIF 5700² screen", [] { return gif(5700, 5700, 1, 1); }, 0, 256 * KiB},
        {"GIF 5000² screen, 1 × 512 frame", [] { return gif(5000, 5000, 1, 512); }, 0, 256 * KiB},
        {"icon naming 256², PNG 5700²", [] { return iconWithPng(256, png(5700, 5700, 1, 0, false)); }, 0, 256 * KiB},
        shownPng("PNG 4096² 16-bit RGB", 4096, 4096, 16, 2, false),
        shownJpeg("JPEG 4095 × 4095", 4095, 4095, 3, false),
        shownJpeg("JPEG 4001 × 4001", 4001, 4001, 3, false),
        shownJpeg("JPEG 4000 × 3001", 4000, 3001, 3, false),
        shownJpeg("JPEG 1425 × 1425", 1425, 1425, 3, false),
        // The rest of the class: every bit depth and layout a decoder cannot scale.
        shownPng("PNG 4096 × 1024 16-bit RGBA", 4096, 1024, 16, 6, false),
        shownPng("PNG 4096 × 1024 16-bit grey", 4096, 1024, 16, 0, false),
        shownPng("PNG 4096² palette", 4096, 4096, 8, 3, false),
        shownPng("PNG 4096² 1-bit grey", 4096, 4096, 1, 0, false),
        shownPng("PNG 2048² interlaced RGBA", 2048, 2048, 8, 6, true),
        shownPng("PNG 2048 × 1024 interlaced 16-bit", 2048, 1024, 16, 6, true),
        shownPng("PNG 56 × 299,593 palette", 56, 299'593, 8, 3, false),
        {"PNG 1,000,000 × 16 16-bit RGBA, header", [] { return pngHeader(1'000'000, 16, 16, 6); }, 0, 24 * MiB},
        {"PNG 4097 × 4096, header", [] { return pngHeader(4097, 4096, 8, 6); }, 0, 256 * KiB},
        {"JPEG 4096² progressive 4:4:4", [] { return jpeg(4096, 4096, 3, true, false); }, 0, 256 * KiB},
        // The most work a progressive photo asks for: the standard scans over as many
        // coefficients as the memory bound holds. The bound on a decode's work lets it through.
        shownJpeg("JPEG 3300² progressive 4:4:4", 3300, 3300, 3, true, false),
        // Scans that cost more than they weigh: every one a pass over the image.
        refusedGrey("JPEG 2048² grey progressive, 20,000 empty scans", 2048, [] { return jpegScans(2048, 20'000); }),
        refusedGrey("JPEG 4096² grey, 500 refinement scans", 4096, [] { return jpegRefinements(4096, 500); }),
        // Arithmetic coding, whose decisions cost next to no data: DC scans without data, and
        // one scan whose every coefficient takes its largest number of decisions. Photos of a
        // cover's size, in both orders, are shown.
        refusedGrey("JPEG 4096² grey arithmetic, 75 DC scans", 4096, [] { return jpegScans(4096, 75, true); }),
        {"JPEG 2048² grey arithmetic, every coefficient 16384", [] { return arithmeticLargest(2048); }, 0,
         aim(edge, jpegRead(2048, 2048, 1, false, false, edge))},
        shownPhoto("JPEG 1000² photo arithmetic", 1000, false, true),
        shownPhoto("JPEG 1000² photo arithmetic progressive", 1000, true, true),
        shownJpeg("JPEG 2048² CMYK", 2048, 2048, 4, false),
        {"BMP 4096², header", [] {
             QByteArray bmp("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18);
             QByteArray sizes(8, 0);
             qToLittleEndian<qint32>(4096, sizes.data());
             qToLittleEndian<qint32>(4096, sizes.data() + 4);
             return bmp + sizes + QByteArray("\x01\0\x20\0", 4) + QByteArray(24, 0);
         }, 0, 256 * KiB},
        {"PPM 4096², header", [] { return QByteArrayLiteral("P6 4096 4096 255\n\x01\x02\x03"); }, 0, 256 * KiB},
    };
    return shapes;
}

}
