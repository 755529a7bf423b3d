// The editor's text as plain functions: blocks ↔ text, blocks ↔ markdown, the markdown reader,
// inline auto-format, link addresses, the typing rules and folding.

#include "PadNotation.h"

#include "ScratchpadFeature/InlineAutoFormat.h"
#include "ScratchpadFeature/LinkField.h"
#include "ScratchpadFeature/PadFolding.h"
#include "ScratchpadFeature/PadFormat.h"
#include "ScratchpadFeature/PadMarkdown.h"
#include "ScratchpadFeature/PadText.h"
#include "ScratchpadFeature/PadTextView.h"
#include "ScratchpadFeature/TypingRules.h"

#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using Kind = ScratchBlock::Kind;

namespace {

ScratchBlock block(Kind kind, const QString &text, bool done = false, std::optional<int> level = {},
                   std::optional<QList<ScratchSpan>> styles = {}, QList<ScratchLink> links = {})
{
    return ScratchBlock{kind, text, done, links, level, styles};
}

const ScratchTextStyle bold = ScratchTextStyle::bold;
const ScratchTextStyle italic = ScratchTextStyle::italic;
const ScratchTextStyle strike = ScratchTextStyle::strikethrough;

QList<ScratchBlock> throughText(const QList<ScratchBlock> &blocks)
{
    QTextDocument document;
    PadText::setBlocks(document, blocks);
    return PadText::blocksFromText(document);
}

} // namespace

Q_DECLARE_METATYPE(QList<ScratchBlock>)
Q_DECLARE_METATYPE(PadMarkdown::Inline)
Q_DECLARE_METATYPE(std::optional<InlineFormatMatch>)
Q_DECLARE_METATYPE(TypingRules::Decision)

class EditorTextTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- blocks → text → blocks ----

    void textRoundTrip_data()
    {
        QTest::addColumn<QList<ScratchBlock>>("blocks");
        QTest::addColumn<QList<ScratchBlock>>("expected");
        const QUrl site("https://example.com");
        const QList<ScratchBlock> every{
            block(Kind::text, "plain"),
            block(Kind::bullet, "b", false, 1),
            block(Kind::todo, "open", false, 2),
            block(Kind::todo, "checked", true),
            block(Kind::toggle, "folded", true, 3),
            block(Kind::divider, ""),
            block(Kind::heading1, "Title"),
            block(Kind::text, "x 😀 bold link", false, {}, QList<ScratchSpan>{{5, 4, bold | italic}},
                  {{10, 4, site}}),
            block(Kind::text, ""),
        };
        QTest::newRow("every kind survives") << every << every;
        QTest::newRow("empty") << QList<ScratchBlock>{} << QList<ScratchBlock>{};
        QTest::newRow("stored-only kinds come back as shown")
            << QList<ScratchBlock>{block(Kind::meeting, "m"), block(Kind::heading2, "h2"), block(Kind::heading3, "h3")}
            << QList<ScratchBlock>{block(Kind::text, "m"), block(Kind::heading1, "h2"), block(Kind::heading1, "h3")};
        QTest::newRow("levels are shown within 0...3 for indentable kinds only")
            << QList<ScratchBlock>{block(Kind::bullet, "deep", false, 7), block(Kind::heading1, "h", false, 2),
                                   block(Kind::divider, "", false, 2)}
            << QList<ScratchBlock>{block(Kind::bullet, "deep", false, 3), block(Kind::heading1, "h"),
                                   block(Kind::divider, "")};
        QTest::newRow("spans and links outside their text are skipped")
            << QList<ScratchBlock>{block(Kind::text, "abcdef", false, {}, QList<ScratchSpan>{{5, 3, bold}, {1, 0, bold}},
                                         {{4, 9, site}})}
            << QList<ScratchBlock>{block(Kind::text, "abcdef")};
        QTest::newRow("a done flag counts for to-dos and toggles only")
            << QList<ScratchBlock>{block(Kind::bullet, "b", true)} << QList<ScratchBlock>{block(Kind::bullet, "b")};
        const QString stray(QChar(0xFFFC));
        QTest::newRow("a stored marker character inside text is dropped, its runs shifted")
            << QList<ScratchBlock>{block(Kind::text, stray + "def", false, {}, QList<ScratchSpan>{{1, 3, bold}}),
                                   block(Kind::todo, "a" + stray + "b", false, {}, {}, {{2, 1, site}})}
            << QList<ScratchBlock>{block(Kind::text, "def", false, {}, QList<ScratchSpan>{{0, 3, bold}}),
                                   block(Kind::todo, "ab", false, {}, {}, {{1, 1, site}})};
        QTest::newRow("adjacent runs with equal bits make one span")
            << QList<ScratchBlock>{block(Kind::text, "abcd", false, {}, QList<ScratchSpan>{{0, 2, bold}, {2, 2, bold}})}
            << QList<ScratchBlock>{block(Kind::text, "abcd", false, {}, QList<ScratchSpan>{{0, 4, bold}})};
    }

    void textRoundTrip()
    {
        QFETCH(QList<ScratchBlock>, blocks);
        QFETCH(QList<ScratchBlock>, expected);
        QCOMPARE(throughText(blocks), expected);
    }

    void textLayout()
    {
        // 'a', line feed, marker, 'b'; kind and level on the paragraph, the marker an object.
        QTextDocument document;
        PadText::setBlocks(document, {block(Kind::text, "a"), block(Kind::bullet, "b", false, 1)});
        QCOMPARE(PadText::plainText(document), QString("a\n") + QChar(0xFFFC) + "b");
        const QTextBlock bullet = document.lastBlock();
        QCOMPARE(bullet.blockFormat().property(PadFormat::blockKey).toString(), QStringLiteral("bullet"));
        QCOMPARE(bullet.blockFormat().property(PadFormat::levelKey).toInt(), 1);
        QCOMPARE(bullet.blockFormat().leftMargin(), 24 + PadTheme::bulletWidth());
        QCOMPARE(bullet.blockFormat().textIndent(), -PadTheme::bulletWidth());
        QCOMPARE(bullet.begin().fragment().charFormat().objectType(), PadFormat::markerObjectType);
        QVERIFY(!document.firstBlock().blockFormat().hasProperty(PadFormat::blockKey));

        // A checked to-do is muted and struck through; its marker is not.
        PadText::setBlocks(document, {block(Kind::todo, "done", true)});
        auto it = document.firstBlock().begin();
        QVERIFY(!it.fragment().charFormat().fontStrikeOut());
        ++it;
        QVERIFY(it.fragment().charFormat().fontStrikeOut());
        QCOMPARE(it.fragment().charFormat().foreground().color(), PadTheme::muted);
        QVERIFY(PadFormat::isBlockFormatted(Kind::todo, true, 0, document.firstBlock()));
        QVERIFY(!PadFormat::isBlockFormatted(Kind::todo, false, 0, document.firstBlock()));

        // Bold and italic on a heading use the 17 px bold italic font.
        const QFont heading = PadFormat::blockFont(Kind::heading1, 3);
        QCOMPARE(heading.pixelSize(), 17);
        QCOMPARE(heading.weight(), QFont::Bold);
        QVERIFY(heading.italic());
        QCOMPARE(PadFormat::blockFont(Kind::bullet, 3).pixelSize(), 16);
    }

    void pieces()
    {
        // A piece from the middle of a to-do reads as text; a paragraph that starts with U+FFFC
        // but names no kind drops the character (no block's text holds one); a text ending in a
        // line feed ends with an empty block; a link with another scheme is never read back.
        QTextDocument document;
        PadText::setBlocks(document, {block(Kind::todo, "milk"), block(Kind::text, "x", false, {}, {},
                                                                         {{0, 1, QUrl("ftp://example.com")}})});
        QCOMPARE(PadText::blocksFromText(document, 2, 4), QList<ScratchBlock>{block(Kind::text, "il")});
        QCOMPARE(PadText::blocksFromText(document, 0, 6), (QList<ScratchBlock>{block(Kind::todo, "milk"), block(Kind::text, "")}));
        QCOMPARE(PadText::blocksFromText(document).last().links, QList<ScratchLink>{});

        QTextDocument bare;
        QTextCursor cursor(&bare);
        cursor.insertText(QString(QChar(0xFFFC)) + "z");
        QCOMPARE(PadText::blocksFromText(bare), QList<ScratchBlock>{block(Kind::text, "z")});
    }

    // ---- markdown ----

    void markdownWriter_data()
    {
        QTest::addColumn<QList<ScratchBlock>>("blocks");
        QTest::addColumn<QString>("markdown");
        const QUrl url("https://example.com");
        QTest::newRow("checked to-do at level 1") << QList<ScratchBlock>{block(Kind::todo, "milk", true, 1)}
                                                  << "    - [x] milk";
        QTest::newRow("toggle as a list item, divider without text")
            << QList<ScratchBlock>{block(Kind::toggle, "t"), block(Kind::divider, "ignored", false, 2)} << "- t\n---";
        QTest::newRow("heading without indent") << QList<ScratchBlock>{block(Kind::heading1, "H", false, 2)} << "# H";
        QTest::newRow("bold link") << QList<ScratchBlock>{block(Kind::text, "a text", false, {},
                                                                QList<ScratchSpan>{{2, 4, bold}}, {{2, 4, url}})}
                                   << "a **[text](https://example.com)**";
        QTest::newRow("bold strike closes in reverse")
            << QList<ScratchBlock>{block(Kind::text, "ab", false, {}, QList<ScratchSpan>{{0, 2, bold | strike}})}
            << "**~~ab~~**";
        QTest::newRow("underline has no mark, typed marks are not escaped")
            << QList<ScratchBlock>{block(Kind::text, "a*b_", false, {}, QList<ScratchSpan>{{0, 1, {4}}})} << "a*b_";
    }

    void markdownWriter()
    {
        QFETCH(QList<ScratchBlock>, blocks);
        QFETCH(QString, markdown);
        QCOMPARE(PadMarkdown::markdownText(blocks), markdown);
    }

    void markdownRoundTrip()
    {
        const QUrl url("mailto:me@example.com");
        const QList<ScratchBlock> blocks{
            block(Kind::bullet, "one", false, {}, QList<ScratchSpan>{{0, 3, bold}}),
            block(Kind::todo, "two", true, 1),
            block(Kind::todo, "three", false, 2, QList<ScratchSpan>{{0, 5, bold | italic}}),
            block(Kind::heading1, "Head"),
            block(Kind::divider, ""),
            block(Kind::text, "mail me now", false, {}, QList<ScratchSpan>{{0, 4, strike}}, {{5, 2, url}}),
            block(Kind::text, ""),
        };
        QCOMPARE(PadMarkdown::parseMarkdown(PadMarkdown::markdownText(blocks)), blocks);
    }

    void markdownReader_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QList<ScratchBlock>>("blocks");
        using L = QList<ScratchBlock>;
        QTest::newRow("empty input is one empty line") << "" << L{block(Kind::text, "")};
        QTest::newRow("final line feed gives a final empty line") << "a\n" << L{block(Kind::text, "a"), block(Kind::text, "")};
        QTest::newRow("CR LF reads as LF, a lone CR stays") << "a\r\nb\rc"
                                                           << L{block(Kind::text, "a"), block(Kind::text, "b\rc")};
        QTest::newRow("indent unit is the smallest indent") << "        - a\n                - b"
                                                            << L{block(Kind::bullet, "a", false, 1), block(Kind::bullet, "b", false, 2)};
        QTest::newRow("one indented item among plain lines") << "x\n    - a" << L{block(Kind::text, "x"), block(Kind::bullet, "a", false, 1)};
        QTest::newRow("a tab counts four") << "\t- a" << L{block(Kind::bullet, "a", false, 1)};
        QTest::newRow("deep items stop at level 3") << "- x\n    - y\n                    - a"
                                                    << L{block(Kind::bullet, "x"), block(Kind::bullet, "y", false, 1),
                                                         block(Kind::bullet, "a", false, 3)};
        QTest::newRow("a plain indented line sets the unit") << "  plain\n    - a"
                                                             << L{block(Kind::text, "  plain"), block(Kind::bullet, "a", false, 2)};
        QTest::newRow("headings of one to three marks") << "## Plan\n### Plan\n#### Plan\n#Plan"
                                                        << L{block(Kind::heading1, "Plan"), block(Kind::heading1, "Plan"),
                                                             block(Kind::text, "#### Plan"), block(Kind::text, "#Plan")};
        QTest::newRow("bullet marks") << "* a\n+ b\n• c\n-d" << L{block(Kind::bullet, "a"), block(Kind::bullet, "b"),
                                                                  block(Kind::bullet, "c"), block(Kind::text, "-d")};
        QTest::newRow("to-do marks") << "- [X] done\n- [ ] open\n- [] x"
                                     << L{block(Kind::todo, "done", true), block(Kind::todo, "open"), block(Kind::bullet, "[] x")};
        QTest::newRow("dividers") << "---\n***\n___\n--- " << L{block(Kind::divider, ""), block(Kind::divider, ""),
                                                                block(Kind::divider, ""), block(Kind::text, "--- ")};
        QTest::newRow("an indented text line keeps its spaces") << "        text"
                                                                << L{block(Kind::text, "        text")};
    }

    void markdownReader()
    {
        QFETCH(QString, markdown);
        QFETCH(QList<ScratchBlock>, blocks);
        QCOMPARE(PadMarkdown::parseMarkdown(markdown), blocks);
    }

    void inlineReader_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<PadMarkdown::Inline>("expected");
        using I = PadMarkdown::Inline;
        using S = QList<ScratchSpan>;
        const QUrl https("https://example.com/a");
        QTest::newRow("bold word") << "a **b** c" << I{"a b c", {}, S{{2, 1, bold}}};
        QTest::newRow("marks after a letter stay") << "x**b**" << I{"x**b**", {}, {}};
        QTest::newRow("snake_case stays") << "snake_case_name" << I{"snake_case_name", {}, {}};
        QTest::newRow("triple is bold italic") << "***b***" << I{"b", {}, S{{0, 1, bold | italic}}};
        QTest::newRow("underscores") << "__b__ _i_" << I{"b i", {}, S{{0, 1, bold}, {2, 1, italic}}};
        QTest::newRow("inner styles are dropped") << "**bold ~~gone~~ here**" << I{"bold gone here", {}, S{{0, 14, bold}}};
        QTest::newRow("shortest span: two spans") << "*a* and *b*" << I{"a and b", {}, S{{0, 1, italic}, {6, 1, italic}}};
        QTest::newRow("content may not start with a space") << "* a*" << I{"* a*", {}, {}};
        QTest::newRow("unmatched marks stay") << "**open" << I{"**open", {}, {}};
        QTest::newRow("link") << "see [site](https://example.com/a)!" << I{"see site!", {{4, 4, https}}, {}};
        QTest::newRow("mailto link") << "[me](mailto:me@example.com)"
                                     << I{"me", {{0, 2, QUrl("mailto:me@example.com")}}, {}};
        QTest::newRow("bare domain stays") << "[site](example.com)" << I{"[site](example.com)", {}, {}};
        QTest::newRow("other scheme stays") << "[f](ftp://x.org/)" << I{"[f](ftp://x.org/)", {}, {}};
        QTest::newRow("bold link") << "**[text](https://example.com/a)**" << I{"text", {{0, 4, https}}, S{{0, 4, bold}}};
        QTest::newRow("surrogate pairs count two") << "😀 **b**" << I{"😀 b", {}, S{{3, 1, bold}}};
        QTest::newRow("empty link text stays") << "[](https://x.com)" << I{"[](https://x.com)", {}, {}};
    }

    void inlineReader()
    {
        QFETCH(QString, input);
        QFETCH(PadMarkdown::Inline, expected);
        QCOMPARE(PadMarkdown::parseInlineMarkdown(input), expected);
    }

    void inlineReaderIsLinear()
    {
        // Unmatched and deeply nested marks: a rescan per mark would take minutes.
        QString open;
        for (int i = 0; i < 25000; ++i)
            open += QStringLiteral("*a [b]( ");
        QString nested;
        for (int i = 0; i < 5000; ++i)
            nested += QStringLiteral("*x _");
        nested += QStringLiteral("y");
        for (int i = 0; i < 5000; ++i)
            nested += QStringLiteral("_ x*");
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(PadMarkdown::parseInlineMarkdown(open).text, open);
        QVERIFY(PadMarkdown::parseInlineMarkdown(nested).styles.has_value());
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    }

    // ---- inline auto-format ----

    void autoFormat_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<InlineFormatMatch>>("match");
        QTest::newRow("italic word") << "a *word*" << std::optional(InlineFormatMatch{2, 1, 4, italic});
        QTest::newRow("bold before italic") << "**word**" << std::optional(InlineFormatMatch{0, 2, 4, bold});
        QTest::newRow("underscores") << "x __w__" << std::optional(InlineFormatMatch{2, 2, 1, bold});
        QTest::newRow("strike") << "~~done~~" << std::optional(InlineFormatMatch{0, 2, 4, strike});
        QTest::newRow("single tilde is no mark") << "~done~" << std::optional<InlineFormatMatch>{};
        QTest::newRow("after a digit") << "2*3*" << std::optional<InlineFormatMatch>{};
        QTest::newRow("after a letter") << "snake_case_" << std::optional<InlineFormatMatch>{};
        QTest::newRow("content starts with a space") << "* word*" << std::optional<InlineFormatMatch>{};
        // Word characters and white space are Unicode's.
        QTest::newRow("after an accented letter") << "é*x*" << std::optional<InlineFormatMatch>{};
        QTest::newRow("after an Arabic-Indic digit") << QString(QChar(0x0663)) + "_x_" << std::optional<InlineFormatMatch>{};
        QTest::newRow("content starts with a no-break space") << QString("*") + QChar(0xA0) + "x*"
                                                              << std::optional<InlineFormatMatch>{};
        QTest::newRow("after a no-break space") << QString("a") + QChar(0xA0) + "~~x~~"
                                                << std::optional(InlineFormatMatch{2, 2, 1, strike});
        QTest::newRow("after a marker character") << QString(QChar(0xFFFC)) + "*w*"
                                                  << std::optional(InlineFormatMatch{1, 1, 1, italic});
    }

    void autoFormat()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<InlineFormatMatch>, match);
        QCOMPARE(autoFormatInline(text), match);
    }

    // ---- link addresses ----

    void linkAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");
        QTest::newRow("bare domain gets https") << "example.com/path" << "https://example.com/path";
        QTest::newRow("https kept") << "https://example.com" << "https://example.com";
        QTest::newRow("capital scheme accepted") << "HTTP://example.com" << "http://example.com";
        QTest::newRow("mailto kept") << "mailto:me@example.com" << "mailto:me@example.com";
        QTest::newRow("host and port") << "example.com:8080" << "https://example.com:8080";
        QTest::newRow("a space inside: none") << "example.com/a b" << "";
        QTest::newRow("javascript is never a link") << "javascript:alert(1)" << "";
    }

    void linkAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, url);
        const auto result = normalizedLinkURL(text);
        QCOMPARE(result ? result->toString() : QString(), url);
    }

    // ---- the typing rules ----

    void typingRules_data()
    {
        using namespace TypingRules;
        QTest::addColumn<QString>("document");
        QTest::addColumn<int>("length"); // of the removed range, which starts at "|"
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<Decision>("decision");
        const Decision allow{true, {}};
        const Decision refuse{false, {}};
        const auto actions = [](QList<Action> list) { return Decision{false, list}; };

        QTest::newRow("plain letter") << "ab|" << 0 << "x" << allow;
        QTest::newRow("join a marker paragraph") << "a|b\n- c" << 2 << "x" << actions({ReplacePlain{1, 3, "x"}});
        QTest::newRow("deleting a whole line keeps the block below") << "|ab\n- c" << 3 << "" << allow;
        QTest::newRow("a pasted tab") << "a|" << 0 << "\t" << refuse;
        QTest::newRow("backspace over a nested marker") << "  - |a" << 1 << "" << actions({ShiftLevel{-1, 0}});
        QTest::newRow("line feed before an indented text line") << "a|\n  b" << 1 << "" << actions({ShiftLevel{-1, 2}});
        QTest::newRow("line feed before a hidden text line") << ">> t|\n  c\nn" << 1 << "" << actions({ShiftLevel{-1, 3}});
        QTest::newRow("hidden text") << ">> t|\n  c\nn" << 2 << "" << refuse;
        QTest::newRow("hidden text whole") << ">> t|\n  c\nn" << 3 << "" << allow;
        QTest::newRow("into a divider") << "---|" << 0 << "a" << refuse;
        QTest::newRow("Return on a divider") << "---|" << 0 << "\n" << allow;
        QTest::newRow("dash space") << "-|" << 0 << " " << actions({MakeBlock{0, 1, Kind::bullet, 0, false}});
        QTest::newRow("hash space resets the style") << "  #|" << 0 << " "
                                                     << actions({MakeBlock{0, 1, Kind::heading1, 0, true}});
        QTest::newRow("bracket space keeps the level") << "  []|" << 0 << " "
                                                       << actions({MakeBlock{0, 2, Kind::todo, 1, false}});
        QTest::newRow("italic closes") << "a *w|" << 0 << "*" << actions({InlineFormat{2, 4, 3, 1, 2}});
        QTest::newRow("third dash") << "\\--|" << 0 << "-" << actions({MakeDivider{0, 2, 0}});
        QTest::newRow("dashes and Return") << "\\---|" << 0 << "\n" << actions({MakeDivider{0, 3, 0}});
        QTest::newRow("dashes in mid-line") << "\\--|x" << 0 << "-" << allow;
        QTest::newRow("Return after a heading") << "# h|" << 0 << "\n" << actions({PlainLine{2, 0, true}});
        QTest::newRow("Return in an empty toggle") << "> |" << 0 << "\n" << actions({RemoveMarker{0}});
        QTest::newRow("Return after an open toggle") << "  > t|\nx" << 0 << "\n"
                                                     << actions({InsertBlock{3, Kind::text, 2, std::nullopt}});
        QTest::newRow("Return after a folded toggle") << ">> t|\n  c\nx" << 0 << "\n"
                                                      << actions({InsertBlock{5, Kind::toggle, 0, std::nullopt}});
        QTest::newRow("Return at a toggle's text start") << "> |t" << 0 << "\n"
                                                         << actions({InsertBlock{0, Kind::text, 0, 2}});
        QTest::newRow("Return on an empty indented line") << "a\n  |\nb" << 0 << "\n" << actions({ShiftLevel{-1, 2}});
        QTest::newRow("Return at the end of indented text") << "  a|" << 0 << "\n" << actions({PlainLine{1, 1, false}});
        QTest::newRow("Return in an empty bullet") << "- |" << 0 << "\n" << actions({RemoveMarker{0}});
        QTest::newRow("Return in an empty nested to-do") << "  [ ] |" << 0 << "\n" << actions({ShiftLevel{-1, 1}});
        QTest::newRow("Return in a to-do splits it") << "  [x] a|b" << 0 << "\n" << actions({SplitItem{2, 0, Kind::todo, 1}});
        QTest::newRow("Return over the line feed before a block") << "[ ] a|b\n[ ] c" << 2 << "\n" << allow;
        QTest::newRow("Return over the line feed before text") << "[ ] a|b\nc" << 2 << "\n"
                                                               << actions({SplitItem{2, 2, Kind::todo, 0}});
        QTest::newRow("Return in plain text") << "a|b" << 0 << "\n" << allow;
    }

    void typingRules()
    {
        QFETCH(QString, document);
        QFETCH(int, length);
        QFETCH(QString, replacement);
        QFETCH(TypingRules::Decision, decision);
        PadTextView view;
        int caret = 0;
        view.setBlocks(PadNotation::blocks(document, &caret));
        const TypingRules::Context context{view.source(), view.folded(), false};
        // A one-character deletion right after a marker is a Backspace: it starts one before "|".
        const bool backspace = length == 1 && replacement.isEmpty() && caret > 0
            && view.source().charAt(caret - 1) == QChar(0xFFFC);
        QCOMPARE(TypingRules::decide(context, {backspace ? caret - 1 : caret, length, replacement}), decision);
    }

    void typingRulesLimitsAndStaleness()
    {
        using namespace TypingRules;
        PadTextView view;
        view.setBlocks({block(Kind::text, QString(49998, QLatin1Char('a')))});
        const Context fresh{view.source(), view.folded(), false};
        // Room for two: a letter fits; three letters are cut to two; an emoji across the limit
        // is not split.
        QCOMPARE(decide(fresh, {0, 0, "x"}), (Decision{true, {}}));
        QCOMPARE(decide(fresh, {0, 0, "xyz"}), (Decision{false, {ReplacePlain{0, 0, "xy"}}}));
        QCOMPARE(decide(fresh, {0, 0, "x😀"}), (Decision{false, {ReplacePlain{0, 0, "x"}}}));
        QCOMPARE(decide(fresh, {0, 1, "xyz"}), (Decision{true, {}}));
        // Cut text that replaces the line feed before a block takes the block's marker with it.
        view.setBlocks({block(Kind::text, QString(49990, QLatin1Char('a'))), block(Kind::todo, "def")});
        const Context beforeBlock{view.source(), view.folded(), false};
        QCOMPARE(decide(beforeBlock, {49989, 2, "0123456789"}), (Decision{false, {ReplacePlain{49989, 3, "0123456"}}}));
        view.setBlocks({block(Kind::text, QString(50010, QLatin1Char('a')))});
        const Context full{view.source(), view.folded(), false};
        QCOMPARE(decide(full, {0, 0, "x"}), (Decision{false, {}}));
        QCOMPARE(decide(full, {0, 1, ""}), (Decision{true, {}})); // deleting always fits
        const Context stale{view.source(), view.folded(), true};
        QCOMPARE(decide(stale, {0, 0, "x"}), (Decision{false, {Reload{}}}));
    }

    // ---- folding and the caret ----

    void folds_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<QList<TextRange>>("hidden");
        QTest::newRow("deeper lines hide as one range") << ">> t\n  a\n    b\n  c\nn" << QList<TextRange>{{3, 6}};
        QTest::newRow("a line of the same level hides nothing") << ">> t\nn" << QList<TextRange>{};
        QTest::newRow("a folded toggle inside hidden text adds nothing") << ">> t\n  >> u\n    v\nn" << QList<TextRange>{{3, 5}};
        QTest::newRow("open outer shows the folded inner") << "> t\n  >> u\n    v\nn" << QList<TextRange>{{6, 2}};
        QTest::newRow("at the end without a final line feed") << "x\n>> t\n  c" << QList<TextRange>{{5, 1}};
    }

    void folds()
    {
        QFETCH(QString, document);
        QFETCH(QList<TextRange>, hidden);
        PadTextView view;
        view.setBlocks(PadNotation::blocks(document));
        QCOMPARE(PadFolding::hiddenRanges(view.source()), hidden);
    }

    void caretPlacement_data()
    {
        QTest::addColumn<QString>("document");
        QTest::addColumn<int>("old");
        QTest::addColumn<int>("proposed");
        QTest::addColumn<int>("placed");
        // ">> t\n  c\nn": toggle 0-2, hidden 3-4, "n" at 5.
        QTest::newRow("into hidden text from above") << ">> t\n  c\nn" << 2 << 3 << 5;
        QTest::newRow("into hidden text from below") << ">> t\n  c\nn" << 5 << 4 << 2;
        QTest::newRow("before a marker from elsewhere") << "a\n- b" << 0 << 2 << 3;
        QTest::newRow("left from after a marker") << "a\n- b" << 3 << 2 << 1;
        QTest::newRow("a text line's start stays") << "a\nb" << 3 << 2 << 2;
        QTest::newRow("the very end after hidden text") << ">> t\n  c" << 2 << 4 << 4;
    }

    void caretPlacement()
    {
        QFETCH(QString, document);
        QFETCH(int, old);
        QFETCH(int, proposed);
        QFETCH(int, placed);
        PadTextView view;
        view.setBlocks(PadNotation::blocks(document));
        QCOMPARE(PadFolding::placeCaret({old, 0}, proposed, view.folded(), view.source()), placed);
    }

    void foldedRangeAtTheEnd()
    {
        PadTextView view;
        view.setBlocks(PadNotation::blocks(">> t\n  c"));
        QCOMPARE(view.foldedRange(4), std::optional(TextRange{3, 1}));
        QCOMPARE(view.foldedRange(2), std::nullopt);
    }
};

QTEST_MAIN(EditorTextTest)
#include "EditorTextTest.moc"
