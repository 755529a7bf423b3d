#pragma once

#include "ScratchpadFeature/PadTextSource.h"

#include <QList>

#include <optional>

// Folding of toggles and where the caret may stand. Pure functions of the text.
namespace PadFolding {

// The hidden ranges: after a folded toggle at level F, every following paragraph deeper than F up
// to the first at F or less. A folded toggle inside hidden text adds nothing of its own; adjacent
// hidden paragraphs form one range. Whole paragraphs, with their line feeds.
QList<TextRange> hiddenRanges(const PadTextSource &text);

// The hidden range that holds `location`; at the very end of a text that ends in hidden text
// without a final line feed, also the range that ends there.
std::optional<TextRange> foldedRange(const QList<TextRange> &hidden, int location, const PadTextSource &text);

// Where a proposed caret goes: out of hidden text (to the end of the toggle's line when it comes
// from below, else past the hidden text) and never before a block's marker (moving left from just
// after a marker goes on to the end of the line above). A selection of one character or more is
// kept as proposed. Returns the caret position.
int placeCaret(const TextRange &old, int proposed, const QList<TextRange> &hidden, const PadTextSource &text);

} // namespace PadFolding
