#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

// Named symbols. Views name their glyphs with the design's symbol names ("calendar",
// "music.note", "mic.slash.fill"…); this one table maps each onto a glyph of the Material Icons
// font. Features add the names they use to the table in Symbols.cpp.
//
// Names that begin with "lucide-" are not symbols but images of the application's own icon
// set, looked up as the Qt resource ":/icons/<name>.png" and drawn as a single-colour mask.
namespace Symbols {

// The font family of the symbols.
inline constexpr const char *family = "Material Icons";

// The glyph of a symbol name, or none for a name the table does not hold.
std::optional<char32_t> codepoint(const QString &name);

// Every name in the table, sorted (for tests and tooling).
QStringList names();

// The symbol font at `pixelSize` device-independent pixels.
QFont font(int pixelSize);

// Whether `name` names an image of the application's icon set rather than a symbol.
bool isImageName(const QString &name);

// Draws symbol `name` centred in `rect`: a symbol at `pixelSize` in `color`; an icon-set image
// stretched to `rect` and tinted with `color`. Draws nothing for an unknown name or a missing
// image.
void paint(QPainter &painter, const QRectF &rect, const QString &name, int pixelSize, const QColor &color);

} // namespace Symbols
