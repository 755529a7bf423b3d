// Cover decoding. Covers arrive as JPEG or PNG (browsers hand their artwork to the desktop as PNG
// files, players name JPEG or PNG files or addresses), and only those two are decoded, each by its
// library directly, one row at a time, into the square the views draw. What a decode holds is then
// the drawn square and the decoder's own rows, whatever the header says; the one exception, a
// JPEG whose scans each cover part of the image (progressive), keeps all its coefficients until
// the last scan, and libjpeg refuses one that would need more than the bound. A JPEG's scans are
// bounded by their work too, each at the most its coding can cost; a PNG's work is its bytes and
// pixels, each read once.
#include "MusicFeature/MusicActivity.h"

#include "Platform/LibraryFunctions.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h uses FILE without including it
#include <cstring>
#include <limits>
#include <vector>

#include <jpeglib.h>
#include <png.h>

namespace {

// Every sum of one channel over the pixels of one drawn pixel fits 32 bits.
static_assert(MusicActivity::maxCoverPixels * 255 <= std::numeric_limits<quint32>::max());

// The drawn square of an image of `width` × `height` as its pixels are decoded: the centre square,
// averaged down to `drawn` × `drawn` (each drawn pixel the mean of the image's pixels it covers),
// and the mean of the whole image for the tint. Rows that come in order are summed one drawn row
// at a time; otherwise (an interlaced PNG sends its pixels in seven passes, each pixel once) the
// sums of every drawn pixel are held until the end.
class CoverSink
{
public:
    CoverSink(int width, int height, int edge, bool inOrder)
        : m_side(std::min(width, height)), m_left((width - m_side) / 2), m_top((height - m_side) / 2),
          m_drawn(std::min(m_side, edge)), m_inOrder(inOrder),
          m_sums(size_t(m_drawn) * size_t(inOrder ? 1 : m_drawn) * 4),
          m_image(m_drawn, m_drawn, QImage::Format_ARGB32_Premultiplied)
    {
    }

    // The bytes a sink for `drawn` holds, the square it gives included.
    static qint64 bytes(qint64 drawn, bool inOrder)
    {
        return drawn * drawn * 4 + drawn * (inOrder ? 1 : drawn) * qint64(4 * sizeof(quint32));
    }

    // `count` pixels of row `y` in straight 8-bit RGBA, the first in column `x`, each next `step`
    // columns further.
    void add(int y, int x, int step, const uchar *rgba, int count)
    {
        quint32 *sums = nullptr;
        if (y >= m_top && y < m_top + m_side) {
            const int drawnRow = int(qint64(y - m_top) * m_drawn / m_side);
            if (m_inOrder && drawnRow != m_row) {
                finish(m_row);
                m_row = drawnRow;
            }
            sums = rowSums(drawnRow);
        }
        for (int i = 0; i < count; ++i, x += step, rgba += 4) {
            const uint alpha = rgba[3];
            const uint pixel[4] = {premultiplied(rgba[0], alpha), premultiplied(rgba[1], alpha),
                                   premultiplied(rgba[2], alpha), alpha};
            for (int c = 0; c < 4; ++c)
                m_total[c] += pixel[c];
            if (sums && x >= m_left && x < m_left + m_side) {
                quint32 *sum = sums + size_t(qint64(x - m_left) * m_drawn / m_side) * 4;
                for (int c = 0; c < 4; ++c)
                    sum[c] += pixel[c];
            }
        }
        m_pixels += count;
    }

    // Once every pixel was added.
    MusicActivity::Decoded result()
    {
        if (m_image.isNull() || m_pixels == 0)
            return {};
        for (int y = m_inOrder ? m_row : 0; y < (m_inOrder ? m_row + 1 : m_drawn); ++y)
            finish(y);
        // The tint is the whole cover's: its mean pixel, as a one-pixel image.
        QImage average(1, 1, QImage::Format_ARGB32_Premultiplied);
        const auto pixels = quint64(m_pixels);
        average.setPixel(0, 0, qRgba(mean(m_total[0], pixels), mean(m_total[1], pixels),
                                     mean(m_total[2], pixels), mean(m_total[3], pixels)));
        return {m_image, MusicActivity::tintColor(average)};
    }

private:
    static uint premultiplied(uint channel, uint alpha) { return (channel * alpha + 127) / 255; }
    static int mean(quint64 sum, quint64 count) { return int((sum + count / 2) / count); }
    static qint64 ceilDiv(qint64 a, qint64 b) { return (a + b - 1) / b; }
    // How many of the square's rows (or columns) drawn row (or column) `i` averages.
    quint64 span(int i) const
    {
        return quint64(ceilDiv(qint64(i + 1) * m_side, m_drawn) - ceilDiv(qint64(i) * m_side, m_drawn));
    }
    quint32 *rowSums(int drawnRow)
    {
        return m_sums.data() + (m_inOrder ? 0 : size_t(drawnRow) * size_t(m_drawn) * 4);
    }
    // Drawn row `y` from its sums, which start again from nothing.
    void finish(int y)
    {
        if (y < 0 || m_image.isNull())
            return;
        auto *line = reinterpret_cast<QRgb *>(m_image.scanLine(y));
        quint32 *sum = rowSums(y);
        for (int x = 0; x < m_drawn; ++x, sum += 4) {
            const quint64 count = span(y) * span(x);
            line[x] = qRgba(mean(sum[0], count), mean(sum[1], count), mean(sum[2], count), mean(sum[3], count));
            std::fill(sum, sum + 4, 0u);
        }
    }

    int m_side;
    int m_left;
    int m_top;
    int m_drawn;
    bool m_inOrder;
    int m_row = -1; // the drawn row being summed, rows in order
    std::vector<quint32> m_sums; // premultiplied red, green, blue and alpha of drawn pixels
    QImage m_image;
    quint64 m_total[4] = {};
    qint64 m_pixels = 0;
};

bool refusedSize(qint64 width, qint64 height, int edge)
{
    return width < 1 || height < 1 || width * height > MusicActivity::maxCoverPixels || edge < 1;
}

// The bound less what the sink holds.
qint64 decoderBudget(int width, int height, int edge, bool inOrder)
{
    return MusicActivity::maxDecodeBytes - CoverSink::bytes(std::min({width, height, edge}), inOrder);
}

// PNG, through libpng. Errors jump back (libpng's way) into the function that set the jump, so
// each step that can fail is a function of its own holding nothing that needs destroying.

struct PngSource
{
    const QByteArray &bytes;
    qsizetype at = 0;
};

void pngRead(png_structp png, png_bytep out, size_t length)
{
    auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (length > size_t(source->bytes.size() - source->at))
        png_error(png, "truncated");
    std::memcpy(out, source->bytes.constData() + source->at, length);
    source->at += qsizetype(length);
}

[[noreturn]] void pngFail(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void pngWarn(png_structp, png_const_charp) {}

bool pngHeader(png_structp png, png_infop info)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    // Only what makes the pixels is read: the ancillary chunks (text, colour profiles, …) are
    // skipped unread, but for the transparency.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    return true;
}

// Reads every row as straight 8-bit RGBA into `row` (4 bytes a column) and hands it to `sink`.
// Interlaced rows are taken pass by pass as they come, each pixel put where it belongs.
bool pngRows(png_structp png, png_infop info, png_bytep row, CoverSink &sink)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png); // palette to RGB, grey to 8 bits, transparency to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !transparency)
        png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        return false;
    const int passes = interlaced ? PNG_INTERLACE_ADAM7_PASSES : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const png_uint_32 columns = interlaced ? PNG_PASS_COLS(width, pass) : width;
        const png_uint_32 rows = interlaced ? PNG_PASS_ROWS(height, pass) : height;
        if (columns == 0 || rows == 0)
            continue; // libpng skips an empty pass
        const int first = interlaced ? int(PNG_COL_FROM_PASS_COL(0, pass)) : 0;
        const int step = interlaced ? 1 << PNG_PASS_COL_SHIFT(pass) : 1;
        for (png_uint_32 r = 0; r < rows; ++r) {
            png_read_row(png, row, nullptr);
            sink.add(int(interlaced ? PNG_ROW_FROM_PASS_ROW(r, pass) : r), first, step, row, int(columns));
        }
    }
    return true;
}

MusicActivity::Decoded decodePng(const QByteArray &bytes, int edge)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngWarn);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    MusicActivity::Decoded decoded;
    PngSource source{bytes};
    if (info) {
        png_set_read_fn(png, &source, pngRead);
        if (pngHeader(png, info)) {
            const qint64 width = png_get_image_width(png, info);
            const qint64 height = png_get_image_height(png, info);
            const bool inOrder = png_get_interlace_type(png, info) == PNG_INTERLACE_NONE;
            // libpng holds two rows of up to 8 bytes a column (16-bit RGBA) besides ours of 4.
            const qint64 rowBytes = width * 20 + (256 << 10);
            if (!refusedSize(width, height, edge)
                && rowBytes <= decoderBudget(int(width), int(height), edge, inOrder)) {
                std::vector<png_byte> row(size_t(width) * 4);
                CoverSink sink(int(width), int(height), edge, inOrder);
                if (pngRows(png, info, row.data(), sink))
                    decoded = sink.result();
            }
        }
    }
    png_destroy_read_struct(png ? &png : nullptr, info ? &info : nullptr, nullptr);
    return decoded;
}

// JPEG, through libjpeg, loaded when the first JPEG cover is decoded. Its errors jump back as
// libpng's do.

struct JpegLibrary
{
    decltype(&::jpeg_std_error) stdError = nullptr;
    decltype(&::jpeg_CreateDecompress) create = nullptr;
    decltype(&::jpeg_mem_src) memorySource = nullptr;
    decltype(&::jpeg_read_header) readHeader = nullptr;
    decltype(&::jpeg_calc_output_dimensions) outputSize = nullptr;
    decltype(&::jpeg_start_decompress) start = nullptr;
    decltype(&::jpeg_read_scanlines) readScanlines = nullptr;
    decltype(&::jpeg_destroy_decompress) destroy = nullptr;
    QString error;
};

const JpegLibrary &jpegLibrary()
{
    static const JpegLibrary library = LibraryFunctions::load<JpegLibrary>(
        QStringLiteral("jpeg"), 62, [](LibraryFunctions &l, JpegLibrary &f) {
            l.resolve("jpeg_std_error", f.stdError);
            l.resolve("jpeg_CreateDecompress", f.create);
            l.resolve("jpeg_mem_src", f.memorySource);
            l.resolve("jpeg_read_header", f.readHeader);
            l.resolve("jpeg_calc_output_dimensions", f.outputSize);
            l.resolve("jpeg_start_decompress", f.start);
            l.resolve("jpeg_read_scanlines", f.readScanlines);
            l.resolve("jpeg_destroy_decompress", f.destroy);
        });
    return library;
}

struct JpegError
{
    jpeg_error_mgr manager; // first, so that libjpeg's pointer to it is one to this
    std::jmp_buf jump;
};

[[noreturn]] void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegError *>(info->err)->jump, 1);
}

void jpegMessage(j_common_ptr, int) {}

// Each scan of a JPEG is a pass over the blocks of its components, and libjpeg takes a scan that
// repeats an earlier one with a warning, so 20 KiB of refinements could keep a decode busy for
// 4 to 6 s. So the work is bounded: a scan visits, in each block, at most the coefficients of its
// band (a progressive scan's; all 64 otherwise), and the visit of a block costs about what 16
// coefficients do (7 ns, against 0.4 ns a coefficient). All scans together may cost eight passes
// over every coefficient of as many blocks as the bound holds coefficients for: the standard
// progressive script costs under three at the most blocks the bound admits, and a file refused
// at the limit takes about as long as a progressive photo at the pixel limit.
//
// Huffman-coded data spends a bit at least on each coefficient it sets, so beyond those visits a
// scan's work grows with its bytes. Arithmetic-coded data does not: once its states have learnt
// a pattern, a decision costs next to no data, and past the scan's last byte the decoder reads
// zeros and goes on deciding. So a coefficient of such a scan costs what its decisions can cost
// at the most, whatever the bytes: a first pass (a sequential scan, a DC scan, an AC scan's first
// bits) takes up to 33 decisions for it (the end of the band, zero or not, its sign, up to 16 for
// the size of its magnitude and 14 for its bits), a refinement of an AC band 3, of the DC 1. A
// decision counts as 4 of the units above: it takes 3 to 4 ns, and a file refused at the bound
// takes about 0.9 ns a unit (0.3 s). So no arithmetic-coded file costs more than the bound
// either, and one of more than about 1.4 million pixels (a progressive photo's) is refused.
constexpr qint64 blockVisitCost = 16;
constexpr qint64 maxJpegWork = 8 * (MusicActivity::maxDecodeBytes / qint64(sizeof(JBLOCK))) * (DCTSIZE2 + blockVisitCost);
constexpr qint64 arithmeticDecisionCost = 4;
constexpr qint64 firstPassDecisions = 33;
// A scan has a cost of its own too (its header, its tables); real files have a few dozen at most,
// and this is libjpeg-turbo's advice for files from outside.
constexpr int maxJpegScans = 500;

// The work of the scan whose header was just read.
qint64 jpegScanWork(const jpeg_decompress_struct &info)
{
    const qint64 blocks = qint64(info.MCUs_per_row) * info.MCU_rows_in_scan * info.blocks_in_MCU;
    const int band = info.progressive_mode ? std::clamp(info.Se - info.Ss + 1, 1, DCTSIZE2) : DCTSIZE2;
    qint64 coefficientCost = 1;
    if (info.arith_code) {
        const bool refines = info.progressive_mode && info.Ah != 0;
        coefficientCost = arithmeticDecisionCost * (!refines ? firstPassDecisions : info.Ss == 0 ? 1 : 3);
    }
    return blocks * (band * coefficientCost + blockVisitCost);
}

struct JpegProgress
{
    jpeg_progress_mgr manager; // first, so that libjpeg's pointer to it is one to this
    int scan = 0;              // the last scan counted
    qint64 work = 0;           // of the scans counted
};

// Called before each row of blocks is read, once its scan's header was: each scan is counted
// whole before any of it is decoded, so a file is refused before the scan that passes the bound.
void jpegProgress(j_common_ptr common)
{
    auto *info = reinterpret_cast<j_decompress_ptr>(common);
    auto *progress = reinterpret_cast<JpegProgress *>(info->progress);
    if (info->input_scan_number == progress->scan)
        return;
    progress->scan = info->input_scan_number;
    progress->work += jpegScanWork(*info);
    if (progress->scan > maxJpegScans || progress->work > maxJpegWork)
        jpegFail(common);
}

bool jpegHeader(const JpegLibrary &jpeg, jpeg_decompress_struct &info, JpegError &error, const QByteArray &bytes)
{
    if (setjmp(error.jump))
        return false;
    jpeg.create(&info, JPEG_LIB_VERSION, sizeof(info));
    jpeg.memorySource(&info, reinterpret_cast<const uchar *>(bytes.constData()), bytes.size());
    return jpeg.readHeader(&info, TRUE) == JPEG_HEADER_OK;
}

// Scaled by the decoder by the largest of 1/8, 1/4 and 1/2 that leaves the shorter side no
// smaller than drawn, as RGBA (CMYK kept, to be converted).
bool jpegScale(const JpegLibrary &jpeg, jpeg_decompress_struct &info, JpegError &error, int edge)
{
    if (setjmp(error.jump))
        return false;
    const qint64 side = std::min(info.image_width, info.image_height);
    const qint64 drawn = std::min<qint64>(side, edge);
    info.scale_num = 1;
    info.scale_denom = 8;
    while (info.scale_denom > 1 && (side + info.scale_denom - 1) / info.scale_denom < drawn)
        info.scale_denom /= 2;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg.outputSize(&info);
    return info.output_components == 4;
}

bool jpegRows(const JpegLibrary &jpeg, jpeg_decompress_struct &info, JpegError &error, JSAMPLE *row, CoverSink &sink)
{
    if (setjmp(error.jump))
        return false;
    jpeg.start(&info);
    const bool cmyk = info.out_color_space == JCS_CMYK;
    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        JSAMPROW rows[] = {row};
        if (jpeg.readScanlines(&info, rows, 1) != 1)
            return false;
        if (cmyk) {
            // As Adobe writes it, the inks inverted: each channel is already its light, times K's.
            for (JSAMPLE *p = row; p < row + size_t(info.output_width) * 4; p += 4) {
                for (int c = 0; c < 3; ++c)
                    p[c] = JSAMPLE(p[c] * p[3] / 255);
                p[3] = 255;
            }
        }
        sink.add(y, 0, 1, row, int(info.output_width));
    }
    return true;
}

MusicActivity::Decoded decodeJpeg(const QByteArray &bytes, int edge)
{
    const JpegLibrary &jpeg = jpegLibrary();
    if (!jpeg.error.isEmpty())
        return {};
    jpeg_decompress_struct info{};
    JpegError error{};
    info.err = jpeg.stdError(&error.manager);
    error.manager.error_exit = jpegFail;
    error.manager.emit_message = jpegMessage; // damaged data is decoded as far as it goes
    JpegProgress progress{};
    progress.manager.progress_monitor = jpegProgress;
    MusicActivity::Decoded decoded;
    if (jpegHeader(jpeg, info, error, bytes)
        && !refusedSize(info.image_width, info.image_height, edge)
        && jpegScale(jpeg, info, error, edge)) {
        const int width = int(info.output_width);
        const int height = int(info.output_height);
        std::vector<JSAMPLE> row(size_t(width) * 4);
        CoverSink sink(width, height, edge, true);
        // A progressive JPEG's coefficients are libjpeg's one large allocation; it refuses to
        // make them beyond this.
        const qint64 budget = decoderBudget(width, height, edge, true) - qint64(row.size());
        info.mem->max_memory_to_use = long(budget);
        info.progress = &progress.manager;
        if (budget > 0 && jpegRows(jpeg, info, error, row.data(), sink))
            decoded = sink.result();
    }
    jpeg.destroy(&info);
    return decoded;
}

} // namespace

MusicActivity::Decoded MusicActivity::decodeCover(const QByteArray &bytes, int edge)
{
    if (bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n")))
        return decodePng(bytes, edge);
    if (bytes.startsWith(QByteArrayLiteral("\xff\xd8\xff")))
        return decodeJpeg(bytes, edge);
    return {};
}
