#include "Support/CoverShapes.h"

#include "MusicFeature/MusicActivity.h"

#include <QtEndian>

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

QByteArray pngHeader(int width, int height, int bitDepth, int colorType)
{
    const auto chunk = [](const QByteArray &type, const QByteArray &data) {
        QByteArray bytes(4, 0);
        qToBigEndian<quint32>(quint32(data.size()), bytes.data());
        const QByteArray body = type + data;
        QByteArray crc(4, 0);
        qToBigEndian<quint32>(quint32(png_uint_32(
                                  ::crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size())))),
                              crc.data());
        return bytes + body + crc;
    };
    QByteArray header(13, 0);
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = char(bitDepth);
    header[9] = char(colorType);
    // The data: the start of a zlib stream, nothing more.
    return QByteArrayLiteral("\x89PNG\r\n\x1a\n") + chunk("IHDR", header) + chunk("IDAT", QByteArrayLiteral("\x78\x01"));
}

QByteArray jpeg(int width, int height, int components, bool progressive, bool subsampled, int cell)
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
    jpeg_set_quality(&info, 75, TRUE);
    if (components > 1 && !subsampled)
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1;
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * size_t(components));
    while (info.next_scanline < info.image_height) {
        for (size_t x = 0; x < row.size(); ++x)
            row[x] = pattern(qint64(x), info.next_scanline, cell);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return out;
}

QByteArray jpegScans(int side, int scans)
{
    QByteArray sizes(4, 0);
    qToBigEndian<quint16>(quint16(side), sizes.data());
    qToBigEndian<quint16>(quint16(side), sizes.data() + 2);
    QByteArray bytes = QByteArrayLiteral("\xff\xd8")
                     + QByteArrayLiteral("\xff\xdb\x00\x43\x00") + QByteArray(64, 1) // quantisation
                     + QByteArrayLiteral("\xff\xc2\x00\x0b\x08") + sizes + QByteArray("\x01\x01\x11\x00", 4)
                     + QByteArray("\xff\xc4\x00\x14\x00\x01", 6) + QByteArray(15, 0) + QByteArray(1, 0); // DC codes
    for (int i = 0; i < scans; ++i)
        bytes += QByteArray("\xff\xda\x00\x08\x01\x01\x00\x00\x00\x00", 10);
    return bytes + QByteArrayLiteral("\xff\xd9");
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

const QList<CoverShape> &all()
{
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = 1024 * KiB;
    static const QList<CoverShape> shapes{
        // Covers as they come.
        {"JPEG 640 × 640", [] { return jpeg(640, 640, 3, false); }, edge, 1 * MiB},
        {"JPEG 3000 × 3000", [] { return jpeg(3000, 3000, 3, false); }, edge, 1 * MiB},
        {"JPEG 3000 × 3000 progressive", [] { return jpeg(3000, 3000, 3, true); }, edge, MusicActivity::maxDecodeBytes},
        {"JPEG 1200 × 800 grey", [] { return jpeg(1200, 800, 1, false); }, edge, 1 * MiB},
        {"PNG 1000 × 1000 RGBA", [] { return png(1000, 1000, 8, 6, false); }, edge, 1 * MiB},
        {"PNG 512 × 512 palette", [] { return png(512, 512, 8, 3, false); }, edge, 1 * MiB},
        {"PNG 600 × 600 interlaced", [] { return png(600, 600, 8, 2, true); }, edge, 1 * MiB},
        // The shapes.
        {"GIF 5000² screen, 1 × 1 frame", [] { return gif(5000, 5000, 1, 1); }, 0, 256 * KiB},
        {"GIF 5700² screen", [] { return gif(5700, 5700, 1, 1); }, 0, 256 * KiB},
        {"GIF 5000² screen, 1 × 512 frame", [] { return gif(5000, 5000, 1, 512); }, 0, 256 * KiB},
        {"icon naming 256², PNG 5700²", [] { return iconWithPng(256, png(5700, 5700, 1, 0, false)); }, 0, 256 * KiB},
        {"PNG 4096² 16-bit RGB", [] { return png(4096, 4096, 16, 2, false); }, edge, 1 * MiB},
        {"JPEG 4095 × 4095", [] { return jpeg(4095, 4095, 3, false); }, edge, 1 * MiB},
        {"JPEG 4001 × 4001", [] { return jpeg(4001, 4001, 3, false); }, edge, 1 * MiB},
        {"JPEG 4000 × 3001", [] { return jpeg(4000, 3001, 3, false); }, edge, 1 * MiB},
        {"JPEG 1425 × 1425", [] { return jpeg(1425, 1425, 3, false); }, edge, 1 * MiB},
        // The rest of the class: every bit depth and layout a decoder cannot scale.
        {"PNG 4096 × 1024 16-bit RGBA", [] { return png(4096, 1024, 16, 6, false); }, edge, 1 * MiB},
        {"PNG 4096 × 1024 16-bit grey", [] { return png(4096, 1024, 16, 0, false); }, edge, 1 * MiB},
        {"PNG 4096² palette", [] { return png(4096, 4096, 8, 3, false); }, edge, 1 * MiB},
        {"PNG 4096² 1-bit grey", [] { return png(4096, 4096, 1, 0, false); }, edge, 1 * MiB},
        {"PNG 2048² interlaced RGBA", [] { return png(2048, 2048, 8, 6, true); }, edge, 1 * MiB},
        {"PNG 2048 × 1024 interlaced 16-bit", [] { return png(2048, 1024, 16, 6, true); }, edge, 1 * MiB},
        {"PNG 56 × 299,593 palette", [] { return png(56, 299'593, 8, 3, false); }, 56, 1 * MiB},
        {"PNG 1,000,000 × 16 16-bit RGBA, header", [] { return pngHeader(1'000'000, 16, 16, 6); }, 0, 24 * MiB},
        {"PNG 4097 × 4096, header", [] { return pngHeader(4097, 4096, 8, 6); }, 0, 256 * KiB},
        {"JPEG 4096² progressive 4:4:4", [] { return jpeg(4096, 4096, 3, true, false); }, 0, 256 * KiB},
        {"JPEG 2048² grey progressive, 20,000 empty scans", [] { return jpegScans(2048, 20'000); }, 0, MusicActivity::maxDecodeBytes},
        {"JPEG 2048² CMYK", [] { return jpeg(2048, 2048, 4, false, false); }, edge, 1 * MiB},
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
