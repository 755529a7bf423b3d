// PadTextView: the editing operations (levels, blocks, styles, to-dos), folding and links, and
// the pointer.

#include "ScratchpadFeature/PadTextView.h"

#include "ScratchpadFeature/LinkField.h"
#include "ScratchpadFeature/PadFolding.h"
#include "ScratchpadFeature/PadFormat.h"

#include <QAbstractTextDocumentLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

using Kind = ScratchBlock::Kind;
using namespace PadFormat;

// ---- levels, blocks, styles -----------------------------------------------------------------

void PadTextView::shiftLevel(int step, int location)
{
    const ParagraphInfo info = paragraphInfo(location);
    const int level = info.level + step;
    if (level < 0 || level > deepestLevel || !isIndentable(info.kind))
        return;
    const int caret = textCursor().selectionStart();
    const QTextBlock block = document()->findBlock(info.start);
    Kind kind = info.kind;
    if (kind != Kind::text && document()->characterAt(info.start) != markerChar)
        kind = Kind::text;
    applyEdit([kind, info, level, block](QTextCursor &) { applyBlockFormat(kind, info.done, level, block); }, caret);
}

void PadTextView::insertBlock(int location, Kind kind, int level)
{
    const int total = source().length();
    const bool marked = hasMarker(kind);
    const bool atEndWithoutLineFeed = location == total && (total == 0 || source().charAt(total - 1) != QLatin1Char('\n'));
    const int paragraphStart = atEndWithoutLineFeed ? location + 1 : location;
    applyEdit([=](QTextCursor &c) {
        c.setPosition(location);
        if (atEndWithoutLineFeed) {
            c.insertBlock(paragraphFormat(kind, false, level), defaultTypingFormat());
        } else {
            // The new paragraph takes the place of the one at `location`, which moves down.
            c.insertBlock(c.blockFormat(), c.charFormat());
            c.movePosition(QTextCursor::PreviousBlock);
            c.setBlockFormat(paragraphFormat(kind, false, level));
        }
        if (marked)
            c.insertText(QString(markerChar), markerFormat(kind, false));
    }, paragraphStart + (marked ? 1 : 0));
    if (kind == Kind::text)
        m_typing = defaultTypingFormat();
}

void PadTextView::toggleStyle(int bit)
{
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        setTypingStyle(styleBits(m_typing) ^ bit);
        return;
    }
    const int a = cursor.selectionStart();
    const int b = cursor.selectionEnd();
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    bool allSet = true;
    for (QTextBlock block = document()->findBlock(a); block.isValid() && block.position() < b && allSet; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.position() + f.length() <= a || f.position() >= b)
                continue;
            if (f.charFormat().objectType() == markerObjectType)
                continue;
            if (!(styleBits(f.charFormat()) & bit)) {
                allSet = false;
                break;
            }
        }
    }
    applyEdit([this, a, b, bit, allSet](QTextCursor &c) {
        struct Run
        {
            int from;
            int to;
            QTextCharFormat format;
        };
        QList<Run> runs;
        for (QTextBlock block = document()->findBlock(a); block.isValid() && block.position() < b; block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment f = it.fragment();
                const int from = std::max(a, f.position());
                const int to = std::min(b, f.position() + f.length());
                if (to <= from || f.charFormat().objectType() == markerObjectType)
                    continue;
                QTextCharFormat format = f.charFormat();
                const int bits = allSet ? (styleBits(format) & ~bit) : (styleBits(format) | bit);
                if (bits)
                    format.setProperty(styleKey, bits);
                else
                    format.clearProperty(styleKey);
                runs.append({from, to, format});
            }
        }
        for (const Run &run : runs) {
            c.setPosition(run.from);
            c.setPosition(run.to, QTextCursor::KeepAnchor);
            c.setCharFormat(run.format);
        }
    }, std::nullopt);
    QTextCursor again = textCursor();
    again.setPosition(anchor);
    again.setPosition(position, QTextCursor::KeepAnchor);
    setTextCursor(again);
}

void PadTextView::toggleTodoLine()
{
    const int c = textCursor().selectionStart();
    const ParagraphInfo info = paragraphInfo(c);
    const int s = info.start;
    const bool marked = document()->characterAt(s) == markerChar && info.length > 0;
    switch (info.kind) {
    case Kind::divider:
        return;
    case Kind::todo:
        if (!marked)
            break;
        applyEdit([s](QTextCursor &e) {
            e.setPosition(s);
            e.setPosition(s + 1, QTextCursor::KeepAnchor);
            e.removeSelectedText();
        }, c - 1);
        return;
    case Kind::text:
        break;
    default:
        if (!marked)
            break;
        applyEdit([s, info](QTextCursor &e) {
            e.setPosition(s);
            e.setPosition(s + 1, QTextCursor::KeepAnchor);
            e.setCharFormat(markerFormat(Kind::todo, false));
            e.setBlockFormat(paragraphFormat(Kind::todo, false, info.level));
        }, c);
        return;
    }
    const int level = shownLevel(Kind::todo, info.level);
    applyEdit([s, level](QTextCursor &e) {
        e.setPosition(s);
        e.setBlockFormat(paragraphFormat(Kind::todo, false, level));
        e.insertText(QString(markerChar), markerFormat(Kind::todo, false));
    }, c + 1);
}

void PadTextView::toggleTodo(int location)
{
    const ParagraphInfo info = paragraphInfo(location);
    if (info.kind != Kind::todo)
        return;
    const QTextBlock block = document()->findBlock(info.start);
    applyEdit([info, block](QTextCursor &) { applyBlockFormat(Kind::todo, !info.done, info.level, block); },
              textCursor().selectionStart());
}

// ---- folding --------------------------------------------------------------------------------

void PadTextView::refreshFolds()
{
    const QList<TextRange> ranges = PadFolding::hiddenRanges(source());
    m_folded = ranges;
    // Hidden paragraphs are not laid out or drawn; only blocks whose state flips are redone.
    QTextDocument *doc = document();
    int next = 0;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        const int p = block.position();
        while (next < ranges.size() && ranges[next].end() <= p)
            ++next;
        const bool hidden = next < ranges.size() && ranges[next].contains(p);
        if (block.isVisible() == hidden) {
            block.setVisible(!hidden);
            doc->markContentsDirty(p, block.length());
        }
    }
}

std::optional<TextRange> PadTextView::foldedRange(int location) const
{
    return PadFolding::foldedRange(m_folded, location, source());
}

void PadTextView::toggleFold(int location, bool siblings)
{
    const ParagraphInfo clicked = paragraphInfo(location);
    if (clicked.kind != Kind::toggle)
        return;
    const bool target = siblings ? false : !clicked.done;
    const int caret = textCursor().selectionStart();
    applyEdit([&](QTextCursor &) {
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            const ParagraphInfo info = paragraphInfo(block.position());
            if (info.kind != Kind::toggle || info.length == 0)
                continue;
            const bool isClicked = info.start == clicked.start;
            if (!isClicked && !(siblings && info.level == clicked.level))
                continue;
            const bool folded = isClicked ? target : true;
            if (folded != info.done && document()->characterAt(info.start) == markerChar)
                applyBlockFormat(Kind::toggle, folded, info.level, block);
        }
    }, caret);
    const QTextCursor cursor = textCursor();
    if (!cursor.hasSelection()) {
        if (const auto range = foldedRange(cursor.position()))
            setCaret(range->location - 1);
    }
}

void PadTextView::revealCaret()
{
    const QTextCursor cursor = textCursor();
    if (cursor.hasSelection())
        return;
    const int caret = cursor.position();
    if (const auto range = foldedRange(caret)) {
        toggleFold(range->location - 1, false);
        setCaret(caret);
    }
}

// ---- links ----------------------------------------------------------------------------------

namespace {

QTextCharFormat formatAt(const QTextDocument *document, int position)
{
    // A cursor reports the format of the character before it (of the one after at a paragraph's
    // start); the character at `position` is the one before position + 1 within its paragraph.
    const QTextBlock block = document->findBlock(position);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        if (f.contains(position))
            return f.charFormat();
    }
    return {};
}

// The run around `position`, within its paragraph, whose characters carry the same href.
TextRange linkRun(const QTextDocument *document, int position, const QString &href)
{
    const QTextBlock block = document->findBlock(position);
    int start = position;
    int end = position + 1;
    QList<QTextFragment> fragments;
    for (auto it = block.begin(); !it.atEnd(); ++it)
        fragments.append(it.fragment());
    int index = 0;
    while (index < fragments.size() && !fragments[index].contains(position))
        ++index;
    if (index == fragments.size())
        return {position, 1};
    int lo = index;
    while (lo > 0 && fragments[lo - 1].charFormat().anchorHref() == href && fragments[lo - 1].charFormat().isAnchor())
        --lo;
    int hi = index;
    while (hi + 1 < fragments.size() && fragments[hi + 1].charFormat().anchorHref() == href
           && fragments[hi + 1].charFormat().isAnchor())
        ++hi;
    start = fragments[lo].position();
    end = fragments[hi].position() + fragments[hi].length();
    return {start, end - start};
}

} // namespace

std::optional<TextRange> PadTextView::linkTarget() const
{
    const QTextCursor cursor = textCursor();
    const QTextDocument *doc = document();
    const int total = source().length();
    if (!cursor.hasSelection()) {
        const int c = cursor.position();
        for (const int at : {c, c - 1}) {
            if (at < 0 || at >= total || source().charAt(at) == QLatin1Char('\n'))
                continue;
            const QTextCharFormat format = formatAt(doc, at);
            if (format.isAnchor() && !format.anchorHref().isEmpty())
                return linkRun(doc, at, format.anchorHref());
        }
        return std::nullopt;
    }
    const int a = cursor.selectionStart();
    const int b = cursor.selectionEnd();
    const QString selected = source().text(a, b);
    if (selected.contains(QLatin1Char('\n')) || selected.contains(markerChar))
        return std::nullopt;
    return TextRange{a, b - a};
}

void PadTextView::setLink(const std::optional<QUrl> &url, const TextRange &range)
{
    const ParagraphInfo info = paragraphInfo(range.location);
    const bool checked = info.kind == Kind::todo && info.done;
    if (url)
        m_hasLinks = true;
    applyEdit([this, url, range, checked](QTextCursor &c) {
        QList<std::pair<TextRange, QTextCharFormat>> runs;
        const QTextBlock block = document()->findBlock(range.location);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int from = std::max(range.location, f.position());
            const int to = std::min(range.end(), f.position() + f.length());
            if (to <= from)
                continue;
            QTextCharFormat format = withoutLink(f.charFormat());
            if (url)
                format = withLink(format, *url);
            else
                format.setForeground(checked ? PadTheme::muted : PadTheme::ink);
            runs.append({{from, to - from}, format});
        }
        for (const auto &[run, format] : runs) {
            c.setPosition(run.location);
            c.setPosition(run.end(), QTextCursor::KeepAnchor);
            c.setCharFormat(format);
        }
    }, range.end());
}

QRectF PadTextView::characterRect(int location) const
{
    QTextCursor a(document());
    a.setPosition(location);
    QTextCursor b(document());
    b.setPosition(std::min(location + 1, source().length()));
    const QRect left = cursorRect(a);
    const QRect right = cursorRect(b);
    if (right.top() != left.top())
        return QRectF(left.left(), left.top(), 8, left.height());
    return QRectF(left.left(), left.top(), std::max(1, right.left() - left.left()), left.height());
}

void PadTextView::showLinkField()
{
    const auto target = linkTarget();
    if (!target)
        return;
    const QRectF first = characterRect(target->location);
    const QRectF last = characterRect(std::max(target->location, target->end() - 1));
    const QRectF rect = first.united(last);
    if (rect.isNull())
        return;
    const std::optional<QUrl> current = linkOf(formatAt(document(), target->location));
    if (onLinkField)
        onLinkField(true);
    if (m_linkField)
        m_linkField->deleteLater();
    const TextRange range = *target;
    QPointer<PadTextView> self(this);
    auto *field = new LinkField(
        current,
        [self, range](const std::optional<QUrl> &url) {
            if (self)
                self->setLink(url, range);
        },
        [self] {
            if (!self)
                return;
            if (self->m_linkField)
                self->m_linkField->deleteLater();
            self->m_linkField = nullptr;
            if (self->onLinkField)
                self->onLinkField(false);
            self->setFocus(Qt::OtherFocusReason);
        },
        viewport());
    m_linkField = field;
    field->showAt(QPoint(int(rect.left()), int(rect.bottom()) + 4));
}

std::optional<PadTextView::LinkHit> PadTextView::linkAt(const QPoint &point) const
{
    if (!m_hasLinks)
        return std::nullopt;
    const int index = cursorForPosition(point).position();
    for (const int at : {index, index - 1}) {
        if (at < 0 || at >= source().length())
            continue;
        const QTextCharFormat format = formatAt(document(), at);
        const auto url = linkOf(format);
        if (!url || !isAllowedLinkUrl(*url) || !characterRect(at).contains(point))
            continue;
        return LinkHit{linkRun(document(), at, format.anchorHref()), *url};
    }
    return std::nullopt;
}

void PadTextView::setHover(const std::optional<TextRange> &range)
{
    if (range == m_hovered)
        return;
    m_hovered = range;
    QList<ExtraSelection> selections;
    if (range) {
        // Drawing only: the underline turns accent under the pointer; the text is untouched.
        ExtraSelection hover;
        hover.cursor = QTextCursor(document());
        hover.cursor.setPosition(range->location);
        hover.cursor.setPosition(range->end(), QTextCursor::KeepAnchor);
        hover.format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
        hover.format.setUnderlineColor(PadTheme::accent);
        selections.append(hover);
    }
    setExtraSelections(selections);
    viewport()->setCursor(range ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void PadTextView::clearHover()
{
    if (!m_hovered)
        return;
    m_hovered.reset();
    setExtraSelections({});
    viewport()->setCursor(Qt::IBeamCursor);
}

// ---- pointer and focus ----------------------------------------------------------------------

QRect PadTextView::markerRect(int location) const
{
    const QTextBlock block = document()->findBlock(location);
    const ParagraphInfo info = paragraphInfo(block.position());
    const QRectF box = document()->documentLayout()->blockBoundingRect(block);
    qreal top = box.top();
    qreal height = box.height();
    if (const QTextLayout *layout = block.layout(); layout && layout->lineCount() > 0) {
        top += layout->lineAt(0).y();
        height = layout->lineAt(0).height();
    }
    const int dx = horizontalScrollBar()->value();
    const int dy = verticalScrollBar()->value();
    return QRect(int(24 * info.level) - dx, int(top) - dy, 23, int(height));
}

void PadTextView::mousePressEvent(QMouseEvent *event)
{
    m_doubleClick = false;
    m_pressedLink.reset();
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        const QTextBlock block = cursorForPosition(point).block();
        const ParagraphInfo info = paragraphInfo(block.position());
        if ((info.kind == Kind::toggle || info.kind == Kind::todo) && markerRect(block.position()).contains(point)) {
            if (info.kind == Kind::toggle)
                toggleFold(block.position(), event->modifiers() & Qt::AltModifier);
            else
                toggleTodo(block.position());
            event->accept();
            return;
        }
        const auto link = linkAt(point);
        const auto target = linkTarget();
        m_caretWasInLink = !textCursor().hasSelection() && link && target && *target == link->range;
        m_pressedLink = link;
        // Nothing is dragged out of the editor: a press inside the selection places the caret.
        QTextCursor cursor = textCursor();
        if (cursor.hasSelection() && !(event->modifiers() & Qt::ShiftModifier)) {
            const int at = cursorForPosition(point).position();
            if (at >= cursor.selectionStart() && at <= cursor.selectionEnd()) {
                cursor.clearSelection();
                setTextCursor(cursor);
            }
        }
    }
    QTextEdit::mousePressEvent(event);
    if (m_pressedLink && !textCursor().hasSelection())
        setCaret(cursorForPosition(point).position());
}

void PadTextView::mouseReleaseEvent(QMouseEvent *event)
{
    QTextEdit::mouseReleaseEvent(event);
    const auto pressed = m_pressedLink;
    m_pressedLink.reset();
    if (!pressed || m_doubleClick || event->button() != Qt::LeftButton || (event->modifiers() & Qt::ControlModifier)
        || m_caretWasInLink)
        return;
    const auto released = linkAt(event->position().toPoint());
    if (!released || released->range != pressed->range || textCursor().hasSelection())
        return;
    if (openUrl)
        openUrl(pressed->url);
}

void PadTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_doubleClick = true;
    QTextEdit::mouseDoubleClickEvent(event);
}

void PadTextView::mouseMoveEvent(QMouseEvent *event)
{
    QTextEdit::mouseMoveEvent(event);
    if (!m_hasLinks && !m_hovered)
        return;
    const auto link = linkAt(event->position().toPoint());
    setHover(link ? std::optional<TextRange>(link->range) : std::nullopt);
}

void PadTextView::leaveEvent(QEvent *event)
{
    QTextEdit::leaveEvent(event);
    setHover(std::nullopt);
}

void PadTextView::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    if (onFocus)
        onFocus(true);
}

void PadTextView::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    if (onFocus)
        onFocus(false);
}
