#include "ScratchpadFeature/PadTextView.h"

#include "ScratchpadFeature/BlockMarkers.h"
#include "ScratchpadFeature/LinkField.h"
#include "ScratchpadFeature/PadFolding.h"
#include "ScratchpadFeature/PadFormat.h"
#include "ScratchpadFeature/PadText.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTimer>

using Kind = ScratchBlock::Kind;
using namespace PadFormat;

// ---- the text as the rules read it ----------------------------------------------------------

class PadTextView::Source : public PadTextSource
{
public:
    explicit Source(QTextDocument *document)
        : document(document)
    {
    }

    int length() const override { return document->characterCount() - 1; }

    QChar charAt(int position) const override
    {
        const QChar c = document->characterAt(position);
        return c == QChar::ParagraphSeparator ? QChar(QLatin1Char('\n')) : c;
    }

    QString text(int from, int to) const override
    {
        QString out;
        for (QTextBlock block = document->findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
            const int a = std::max(from, block.position());
            const int b = std::min(to, block.position() + block.length() - 1);
            if (b > a)
                out += block.text().mid(a - block.position(), b - a);
            if (to > block.position() + block.length() - 1 && block.next().isValid())
                out += QLatin1Char('\n');
        }
        return out;
    }

    ParagraphInfo paragraphInfo(int location) const override
    {
        const int total = length();
        location = std::clamp(location, 0, total);
        const QTextBlock block = document->findBlock(location);
        ParagraphInfo info;
        if (!block.isValid())
            return info;
        info.start = block.position();
        info.length = block.next().isValid() ? block.length() : block.length() - 1;
        const QTextBlockFormat format = block.blockFormat();
        info.level = blockLevel(format);
        if (info.length == 0)
            return info;
        const KindAndDone kd = blockKind(format);
        info.kind = kd.kind;
        info.done = kd.done;
        return info;
    }

    QTextDocument *document;
};

// ---- construction ---------------------------------------------------------------------------

PadTextView::PadTextView(QWidget *parent)
    : QTextEdit(parent)
    , m_source(nullptr)
{
    m_source = new Source(document());
    adoptDocument(prepareDocument(this));

    setAcceptRichText(false);
    setAcceptDrops(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    // Every run carries its own colour; the palette's text colour is what the caret is drawn in.
    palette.setColor(QPalette::Text, PadTheme::caret);
    palette.setColor(QPalette::Highlight, QColor(245, 163, 59, 90));
    palette.setColor(QPalette::HighlightedText, PadTheme::ink);
    setPalette(palette);
    setCursorWidth(2);
    setStyleSheet(QStringLiteral("QTextEdit { background: transparent; }"));
    m_typing = defaultTypingFormat();

    connect(this, &QTextEdit::cursorPositionChanged, this, &PadTextView::onSelectionMoved);
    connect(this, &QTextEdit::selectionChanged, this, &PadTextView::onSelectionMoved);
}

PadTextView::~PadTextView()
{
    delete m_source;
}

QTextDocument *PadTextView::prepareDocument(QObject *parent)
{
    auto *doc = new QTextDocument(parent);
    doc->setUndoRedoEnabled(true);
    doc->setDocumentMargin(0);
    doc->setDefaultFont(PadTheme::bodyFont());
    QTextFrameFormat root = doc->rootFrame()->frameFormat();
    // The text sits 4 px in from both sides (the line padding), flush at top and bottom.
    root.setLeftMargin(4);
    root.setRightMargin(4);
    root.setTopMargin(0);
    root.setBottomMargin(0);
    doc->rootFrame()->setFrameFormat(root);
    return doc;
}

void PadTextView::adoptDocument(QTextDocument *doc)
{
    // The document gets its layout only now, with the marker handler, so nothing was laid out
    // while the text was built; the view then lays out what it shows first.
    BlockMarkers::install(doc);
    // The view's first document belongs to QTextEdit, which deletes it on the switch; later ones
    // are ours.
    QPointer<QTextDocument> old = document();
    const bool ours = old && old->parent() == this;
    m_source->document = doc;
    setDocument(doc);
    if (old && ours && old != doc)
        old->deleteLater();
    connect(doc, &QTextDocument::contentsChange, this, [this](int position, int, int added) {
        if (!m_edited) {
            m_edited = TextRange{position, added};
        } else {
            const int a = std::min(m_edited->location, position);
            const int b = std::max(m_edited->end(), position + added);
            m_edited = TextRange{a, b - a};
        }
    });
}

const PadTextSource &PadTextView::source() const
{
    return *m_source;
}

QString PadTextView::plainText() const
{
    return PadText::plainText(*document());
}

void PadTextView::setBlocks(const QList<ScratchBlock> &blocks)
{
    clearHover();
    const int caret = textCursor().position();
    // The text is built in a document of its own, away from the view's layout, which then lays
    // out only what it shows: a full document loads in a fraction of the time an in-place
    // rebuild takes. A new document also starts with an empty undo history.
    m_inEdit = true;
    QTextDocument *doc = prepareDocument(this);
    PadText::setBlocks(*doc, blocks);
    doc->clearUndoRedoStacks();
    adoptDocument(doc);
    m_inEdit = false;
    m_hasLinks = std::any_of(blocks.begin(), blocks.end(), [](const ScratchBlock &b) { return !b.links.isEmpty(); });
    m_edited.reset();
    m_folded.clear();
    refreshFolds();
    // The caret stays where it was, as far as the new text reaches.
    m_lastSelection = {};
    setCaret(caret);
    m_typing = defaultTypingFormat();
    refreshTypingFormat();
}

QList<ScratchBlock> PadTextView::blocks() const
{
    return PadText::blocksFromText(*document());
}

ParagraphInfo PadTextView::paragraphInfo(int location) const
{
    return m_source->paragraphInfo(location);
}

// ---- the gate -------------------------------------------------------------------------------

void PadTextView::proposeEdit(int location, int length, const QString &proposed)
{
    if (m_applying)
        return;
    // In the text U+FFFC is only ever a block's marker: typed or pasted ones are dropped.
    const QString replacement = QString(proposed).remove(markerChar);
    if (replacement.isEmpty() && !proposed.isEmpty())
        return;
    const TypingRules::Context context{*m_source, m_folded, isStale ? isStale() : false};
    const TypingRules::Decision decision = TypingRules::decide(context, {location, length, replacement});
    carryOut(decision, location, length, replacement);
}

void PadTextView::carryOut(const TypingRules::Decision &decision, int location, int length, const QString &replacement)
{
    if (decision.allow) {
        applyStandard(location, length, replacement);
        return;
    }
    for (const TypingRules::Action &action : decision.actions)
        carryOut(action);
}

void PadTextView::carryOut(const TypingRules::Action &action)
{
    using namespace TypingRules;
    if (std::holds_alternative<Reload>(action)) {
        if (reload)
            reload();
    } else if (const auto *a = std::get_if<ReplacePlain>(&action)) {
        applyStandard(a->location, a->length, a->text);
    } else if (const auto *a = std::get_if<ShiftLevel>(&action)) {
        shiftLevel(a->step, a->location);
    } else if (const auto *a = std::get_if<MakeBlock>(&action)) {
        const MakeBlock make = *a;
        applyEdit([make](QTextCursor &c) {
            c.setPosition(make.location);
            c.setPosition(make.location + make.length, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            c.setBlockFormat(paragraphFormat(make.kind, false, make.level));
            c.insertText(QString(markerChar), markerFormat(make.kind, false));
        }, make.location + 1);
        if (make.resetTypingStyle)
            setTypingStyle(0);
    } else if (const auto *a = std::get_if<InlineFormat>(&action)) {
        const InlineFormat f = *a;
        applyEdit([f, this](QTextCursor &c) {
            QList<std::pair<QString, QTextCharFormat>> pieces;
            const int copyEnd = f.copyFrom + f.copyLength;
            const QTextBlock block = document()->findBlock(f.copyFrom);
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const int a = std::max(fragment.position(), f.copyFrom);
                const int b = std::min(fragment.position() + fragment.length(), copyEnd);
                if (b <= a)
                    continue;
                QTextCharFormat format = fragment.charFormat();
                format.setProperty(styleKey, styleBits(format) | f.bits);
                pieces.append({fragment.text().mid(a - fragment.position(), b - a), format});
            }
            c.setPosition(f.from);
            c.setPosition(f.to, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            for (const auto &[text, format] : pieces)
                c.insertText(text, format);
        }, f.from + f.copyLength);
        setTypingStyle(0);
    } else if (const auto *a = std::get_if<MakeDivider>(&action)) {
        const MakeDivider d = *a;
        applyEdit([d](QTextCursor &c) {
            c.setPosition(d.start);
            c.setPosition(d.start + d.count, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            c.setBlockFormat(paragraphFormat(Kind::divider, false, 0));
            c.insertText(QString(markerChar), markerFormat(Kind::divider, false));
            c.insertBlock(paragraphFormat(Kind::text, false, d.level), defaultTypingFormat());
        }, d.start + 2);
    } else if (const auto *a = std::get_if<PlainLine>(&action)) {
        const PlainLine line = *a;
        const QTextCharFormat format = line.defaultFormat ? defaultTypingFormat() : m_typing;
        applyEdit([line, format](QTextCursor &c) {
            c.setPosition(line.location);
            c.insertBlock(paragraphFormat(Kind::text, false, line.level), format);
        }, line.location + 1);
        if (line.defaultFormat)
            m_typing = defaultTypingFormat();
    } else if (const auto *a = std::get_if<RemoveMarker>(&action)) {
        const int start = a->start;
        applyEdit([start](QTextCursor &c) {
            c.setPosition(start);
            c.setPosition(start + 1, QTextCursor::KeepAnchor);
            c.removeSelectedText();
        }, start);
        m_typing = defaultTypingFormat();
    } else if (const auto *a = std::get_if<InsertBlock>(&action)) {
        insertBlock(a->location, a->kind, a->level);
        if (a->caretAfter)
            setCaret(*a->caretAfter);
    } else if (const auto *a = std::get_if<SplitItem>(&action)) {
        const SplitItem s = *a;
        applyEdit([s](QTextCursor &c) {
            c.setPosition(s.location);
            c.setPosition(s.location + s.length, QTextCursor::KeepAnchor);
            c.removeSelectedText();
            c.insertBlock(paragraphFormat(s.kind, false, s.level), defaultTypingFormat());
            c.insertText(QString(markerChar), markerFormat(s.kind, false));
        }, s.location + 2);
    }
}

void PadTextView::applyStandard(int location, int length, const QString &replacement)
{
    const int end = location + int(replacement.size());
    const QTextCharFormat typing = m_typing;
    const bool mergeable = length == 0 && replacement.size() == 1 && replacement != QLatin1String("\n");
    runEdit([location, length, replacement, typing](QTextCursor &c) {
        PadText::replaceRange(c, location, length, [&replacement, &typing](QTextCursor &at) {
            // Line feeds become paragraph breaks; each new paragraph starts with the format of
            // the one it was split from, and the change processing turns it into what its text
            // says.
            const QStringList lines = replacement.split(QLatin1Char('\n'));
            for (int i = 0; i < lines.size(); ++i) {
                if (i > 0)
                    at.insertBlock(at.blockFormat(), typing);
                if (!lines[i].isEmpty())
                    at.insertText(lines[i], typing);
            }
        });
    }, mergeable);
    setCaret(end);
    if (replacement.isEmpty() || replacement.endsWith(QLatin1Char('\n')))
        refreshTypingFormat();
    else
        m_typing = typing;
}

void PadTextView::applyEdit(const std::function<void(QTextCursor &)> &change, std::optional<int> caret)
{
    m_applying = true;
    runEdit(change, false);
    m_applying = false;
    if (caret)
        setCaret(std::clamp(*caret, 0, m_source->length()));
    ensureCursorVisible();
}

void PadTextView::runEdit(const std::function<void(QTextCursor &)> &change, bool mergeable)
{
    QTextCursor cursor(document());
    m_edited.reset();
    m_inEdit = true;
    if (!mergeable)
        cursor.beginEditBlock();
    change(cursor);
    const int editedLength = m_edited ? m_edited->length : 0;
    const TextRange paragraphs = takeEditedParagraphs();
    // A typed character in a paragraph that already carries its format leaves the document's
    // undo step alone, so consecutive characters undo together.
    const QList<Restyle> work = restyleWork(paragraphs, editedLength);
    if (mergeable && !work.isEmpty())
        cursor.joinPreviousEditBlock();
    for (const Restyle &r : work)
        applyBlockFormat(r.kind, r.done, r.level, document()->findBlock(r.position));
    if (!mergeable || !work.isEmpty())
        cursor.endEditBlock();
    m_edited.reset();
    m_inEdit = false;
    afterChange(paragraphs);
}

TextRange PadTextView::takeEditedParagraphs()
{
    const int total = m_source->length();
    const TextRange edited = m_edited.value_or(TextRange{total, 0});
    m_edited.reset();
    const int a = std::min(edited.location, total);
    const int n = std::min(total - a, edited.length);
    const QTextBlock first = document()->findBlock(a);
    const QTextBlock last = document()->findBlock(a + n);
    const int start = first.position();
    const int end = std::min(total, last.position() + last.length() - 1);
    return {start, std::max(0, end - start)};
}

QList<PadTextView::Restyle> PadTextView::restyleWork(const TextRange &paragraphs, int editedLength) const
{
    QList<Restyle> work;
    const QTextDocument *doc = document();
    for (QTextBlock block = doc->findBlock(paragraphs.location); block.isValid(); block = block.next()) {
        if (block.position() > paragraphs.end())
            break;
        const ParagraphInfo info = m_source->paragraphInfo(block.position());
        Kind kind = info.kind;
        // A paragraph whose marker went is text, whatever its format still says.
        if (kind != Kind::text && doc->characterAt(block.position()) != markerChar)
            kind = Kind::text;
        const bool done = info.done && (kind == Kind::todo || kind == Kind::toggle);
        if (m_applying || editedLength > 1 || !isBlockFormatted(kind, done, info.level, block))
            work.append({block.position(), kind, done, info.level});
    }
    return work;
}

void PadTextView::afterChange(const TextRange &paragraphs)
{
    clearHover();
    refreshFolds();
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection() && foldedRange(cursor.position())) {
        QPointer<PadTextView> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->revealCaret();
        });
    }
    if (!m_hasLinks) {
        const QTextDocument *doc = document();
        for (QTextBlock block = doc->findBlock(paragraphs.location); block.isValid() && !m_hasLinks; block = block.next()) {
            if (block.position() > paragraphs.end())
                break;
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (it.fragment().charFormat().isAnchor()) {
                    m_hasLinks = true;
                    break;
                }
            }
        }
    }
    if (onEdited)
        onEdited(m_source->length() == 0);
}

void PadTextView::undoEdit()
{
    m_edited.reset();
    m_inEdit = true;
    document()->undo(nullptr);
    m_inEdit = false;
    const TextRange paragraphs = takeEditedParagraphs();
    afterChange(paragraphs);
    ensureCursorVisible();
}

void PadTextView::redoEdit()
{
    m_edited.reset();
    m_inEdit = true;
    document()->redo(nullptr);
    m_inEdit = false;
    const TextRange paragraphs = takeEditedParagraphs();
    afterChange(paragraphs);
    ensureCursorVisible();
}

// ---- caret and typing format ----------------------------------------------------------------

void PadTextView::setCaret(int position)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(position, 0, m_source->length()));
    setTextCursor(cursor);
    onSelectionMoved();
}

void PadTextView::onSelectionMoved()
{
    if (m_placing || m_inEdit)
        return;
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        const int placed = PadFolding::placeCaret(m_lastSelection, cursor.position(), m_folded, *m_source);
        if (placed != cursor.position()) {
            m_placing = true;
            cursor.setPosition(std::clamp(placed, 0, m_source->length()));
            setTextCursor(cursor);
            m_placing = false;
        }
    }
    const QTextCursor now = textCursor();
    m_lastSelection = {now.selectionStart(), now.selectionEnd() - now.selectionStart()};
    if (!m_applying)
        refreshTypingFormat();
}

void PadTextView::refreshTypingFormat()
{
    const QTextCursor cursor = textCursor();
    const int c = cursor.selectionStart();
    const int total = m_source->length();
    const QTextDocument *doc = document();
    QTextCharFormat working;
    if (c == total && (total == 0 || m_source->charAt(total - 1) == QLatin1Char('\n'))) {
        working = defaultTypingFormat();
    } else {
        // The format of the character before the caret, or of the one at it at a paragraph start.
        QTextCursor probe(const_cast<QTextDocument *>(doc));
        const bool atStart = c == 0 || m_source->charAt(c - 1) == QLatin1Char('\n');
        const bool afterMarker = c > 0 && doc->characterAt(c - 1) == markerChar;
        if (atStart || afterMarker) {
            if (c < total && m_source->charAt(c) != QLatin1Char('\n') && doc->characterAt(c) != markerChar) {
                probe.setPosition(c + 1);
                working = probe.charFormat();
            } else {
                working = m_typing;
                working.clearProperty(QTextFormat::ObjectType);
                working.clearProperty(markerKey);
            }
        } else {
            probe.setPosition(c);
            working = probe.charFormat();
        }
    }
    working.clearProperty(QTextFormat::ObjectType);
    working.clearProperty(markerKey);
    bool inLink = false;
    if (!cursor.hasSelection() && c > 0 && c < total) {
        // A cursor's character format is that of the character before it.
        QTextCursor before(const_cast<QTextDocument *>(doc));
        before.setPosition(c);
        QTextCursor at(const_cast<QTextDocument *>(doc));
        at.setPosition(c + 1);
        inLink = before.charFormat().isAnchor() && at.charFormat().isAnchor();
    }
    if (!inLink)
        working = withoutLink(working);
    // Exactly what the change processing would give the typed text, so typing rewrites nothing.
    const ParagraphInfo info = m_source->paragraphInfo(c);
    m_typing = runFormat(info.kind, info.done, working);
}

void PadTextView::setTypingStyle(int bits)
{
    const ParagraphInfo info = m_source->paragraphInfo(textCursor().selectionStart());
    QTextCharFormat format = m_typing;
    if (bits != 0)
        format.setProperty(styleKey, bits);
    else
        format.clearProperty(styleKey);
    m_typing = runFormat(info.kind, info.done, format);
}
