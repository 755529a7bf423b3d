#pragma once

#include "ScratchpadFeature/ScratchDocument.h"

#include <QList>
#include <QString>

// A range of the editor's text in UTF-16 code units.
struct TextRange
{
    int location = 0;
    int length = 0;
    int end() const { return location + length; }
    bool contains(int position) const { return position >= location && position < end(); }
    bool operator==(const TextRange &) const = default;
};

// What the editor knows of the paragraph that holds a position.
struct ParagraphInfo
{
    int start = 0;
    int length = 0; // with its terminating line feed; 0 for an empty last paragraph or empty text
    ScratchBlock::Kind kind = ScratchBlock::Kind::text;
    bool done = false; // a checked to-do or a folded toggle
    int level = 0;
    bool operator==(const ParagraphInfo &) const = default;
};

// Read access to the editor's text for the typing rules, folding and caret placement, so they
// are plain functions of what they read. Paragraphs are separated by '\n'.
class PadTextSource
{
public:
    virtual ~PadTextSource() = default;
    virtual int length() const = 0;
    // The character at `position` (0 <= position < length()); '\n' between paragraphs.
    virtual QChar charAt(int position) const = 0;
    // The text between two positions inside one paragraph.
    virtual QString text(int from, int to) const = 0;
    // The paragraph that holds `location` (limited to the text length). An empty last paragraph
    // reads as text, not done, with the level its own line carries.
    virtual ParagraphInfo paragraphInfo(int location) const = 0;
};

// The position just before the paragraph's line feed.
inline int contentEnd(const PadTextSource &source, const ParagraphInfo &info)
{
    const int end = info.start + info.length;
    if (info.length > 0 && source.charAt(end - 1) == QLatin1Char('\n'))
        return end - 1;
    return end;
}
