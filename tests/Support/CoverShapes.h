#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Covers of the shapes a cover decode has to keep within its bounds: normal covers, covers whose
// decoder cannot scale or cut them, headers that claim what the data does not hold, and scans
// that cost far more than they weigh. The music activity's tests decode them; the cover
// benchmark prints what each costs.
struct CoverShape
{
    QString name;
    std::function<QByteArray()> bytes; // made when asked for: the large ones take a moment
    int drawn = 0;                     // the side of the square decoded at `edge`; 0: refused
    // The most one decode at a drawn edge of `edge` may allocate at once. For a cover that is
    // read (shown, or refused part way) that is twice the drawn square plus what its decoder
    // holds to read it as it should: libjpeg its rows at the scaled width (and a progressive
    // JPEG's coefficients), libpng its rows at the full width; so a JPEG read unscaled fails.
    qint64 maxPeakBytes = 0;
};

namespace CoverShapes {

// The drawn edge the shapes' bounds are for.
constexpr int edge = 112;

const QList<CoverShape> &all();

// Makers of cover files, their bytes in blocks of `cell` × `cell` (channels counted as columns):
// large blocks compress well, so even 16 million pixels are quick to make and small.
// A PNG of `bitDepth` bits a channel and PNG colour type `colorType` (0 grey, 2 RGB, 3 palette,
// 4 grey and alpha, 6 RGBA).
QByteArray png(int width, int height, int bitDepth, int colorType, bool interlaced, int cell = 64);
// A PNG that ends after its header and the start of its data: what a decoder allocates before
// it finds the data missing.
QByteArray pngHeader(int width, int height, int bitDepth, int colorType);
// A grey PNG of `side` × `side` whose data starts with `blocks` empty deflate blocks, each with
// codes of its own.
QByteArray pngEmptyBlocks(int side, int blocks);
// A JPEG of 1 (grey), 3 (YCbCr) or 4 (CMYK) components; `subsampled`: colour at half the
// resolution both ways (4:2:0), else full (4:4:4); `arithmetic`: arithmetic-coded, else Huffman.
QByteArray jpeg(int width, int height, int components, bool progressive, bool subsampled = true, int cell = 64,
                bool arithmetic = false);
// A JPEG of `width` × `height` as a camera or a scanner makes one: colour at half the resolution,
// quality 90, and detail everywhere, so that its data is as large as a photo's (2.2 to 2.5 MiB
// at 4096 × 4096) and costs as much to decode.
QByteArray photo(int width, int height, bool progressive, bool arithmetic = false);
// A progressive grey JPEG of `side` × `side` whose `scans` scans each repeat the first, without
// data: libjpeg decodes every one as a pass over the image. Arithmetic-coded, each decodes a DC
// difference for every block from the zeros the decoder reads past the data.
QByteArray jpegScans(int side, int scans, bool arithmetic = false);
// A progressive grey JPEG of `side` × `side` of `scans` scans: its DC, its first AC band, and then
// refinements of the whole AC band, each repeating the one before, whose few bytes of data say
// that no block holds more. A refinement still visits every coefficient of its band in every
// block, so each costs about what a photo's largest scan does, for 30 bytes at 4096 × 4096.
QByteArray jpegRefinements(int side, int scans);
// An arithmetic-coded grey JPEG of `side` × `side`, one scan, whose every coefficient is 16384:
// its decoder makes 31 decisions for each, which its data learns to make for under a bit each.
QByteArray arithmeticLargest(int side);
// A GIF with a logical screen of `screen` and one frame of `frame` that holds one pixel's data.
QByteArray gif(int screenWidth, int screenHeight, int frameWidth, int frameHeight);
// An icon file whose one image is `png`, its directory naming it `side` × `side`.
QByteArray iconWithPng(int side, const QByteArray &png);

}
