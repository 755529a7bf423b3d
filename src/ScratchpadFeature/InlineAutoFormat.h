#pragma once

#include "ScratchpadFeature/ScratchDocument.h"

#include <QString>

#include <optional>

// Recognises a word just wrapped in a markdown emphasis mark at the end of the text before the
// caret ("a **word**" once the last asterisk is typed), so the editor can drop both marks and
// style the word instead.
struct InlineFormatMatch
{
    int markerStart = 0;   // offset of the opening mark in the examined text
    int markerLength = 0;  // length of each mark
    int contentLength = 0; // length of the content between the marks
    ScratchTextStyle style;
    bool operator==(const InlineFormatMatch &) const = default;
};

// `text` is the paragraph's text up to the caret followed by the typed character. The marks,
// tried in order: "**" and "__" bold, "~~" strike-through, "*" and "_" italic. The opening mark
// stands at the start or after a character that is neither a word character nor a mark; the
// content is not empty, neither begins nor ends with white space and holds none of its mark's
// characters; the closing mark ends the text.
std::optional<InlineFormatMatch> autoFormatInline(const QString &text);
