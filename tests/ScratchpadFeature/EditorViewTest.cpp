// The editor driven like a user: keys, shortcuts, clicks, the clipboard and undo.

#include "PadNotation.h"

#include "ScratchpadFeature/LinkField.h"
#include "ScratchpadFeature/PadFormat.h"
#include "ScratchpadFeature/PadTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>

using Kind = ScratchBlock::Kind;

namespace {

// Types a script: plain characters, and keys in angle brackets: <Return> <Tab> <S-Tab> <BS> <Del>
// <Left> <Right> <Up> <Down> <End> and Ctrl shortcuts such as <C-b> or <C-S-x>.
void type(QWidget *widget, const QString &script)
{
    int i = 0;
    while (i < script.size()) {
        if (script[i] == QLatin1Char('<')) {
            const int close = int(script.indexOf(QLatin1Char('>'), i));
            const QString name = script.mid(i + 1, close - i - 1);
            i = close + 1;
            static const QHash<QString, Qt::Key> keys{
                {"Return", Qt::Key_Return}, {"Tab", Qt::Key_Tab},     {"BS", Qt::Key_Backspace},
                {"Del", Qt::Key_Delete},    {"Left", Qt::Key_Left},   {"Right", Qt::Key_Right},
                {"Up", Qt::Key_Up},         {"Down", Qt::Key_Down},   {"End", Qt::Key_End},
            };
            if (name == QLatin1String("S-Tab")) {
                QTest::keyClick(widget, Qt::Key_Backtab, Qt::ShiftModifier);
            } else if (name.startsWith(QLatin1String("C-"))) {
                Qt::KeyboardModifiers mods = Qt::ControlModifier;
                QString letter = name.mid(2);
                if (letter.startsWith(QLatin1String("S-"))) {
                    mods |= Qt::ShiftModifier;
                    letter = letter.mid(2);
                }
                QTest::keyClick(widget, Qt::Key(Qt::Key_A + (letter[0].toUpper().unicode() - 'A')), mods);
            } else {
                QTest::keyClick(widget, keys.value(name));
            }
            continue;
        }
        QTest::keyClicks(widget, script.mid(i, 1));
        ++i;
    }
}

struct Rig
{
    PadTextView view;
    int edits = 0;

    explicit Rig(const QString &notation)
    {
        view.resize(600, 300);
        view.onEdited = [this](bool) { ++edits; };
        PadNotation::load(view, notation);
        view.show();
        view.setFocus();
    }
    QString shown() const { return PadNotation::shown(view); }
};

} // namespace

class EditorViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void typing_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("after");

        QTest::newRow("dash space makes a bullet") << "|" << "- " << "- |";
        QTest::newRow("dash space mid-line stays text") << "ab|" << "- " << "ab- |";
        QTest::newRow("brackets make a to-do") << "|" << "[] " << "[ ] |";
        QTest::newRow("bracketed space makes a to-do") << "|" << "[ ] " << "[ ] |";
        QTest::newRow("asterisk makes a bullet") << "|" << "* " << "- |";
        QTest::newRow("angle makes a toggle") << "|" << "> " << "> |";
        QTest::newRow("hash makes a level-0 heading") << "    |" << "# " << "# |";
        QTest::newRow("bullet keeps the line's level") << "    |" << "- " << "    - |";
        QTest::newRow("text after the caret joins the block") << "|milk" << "- " << "- |milk";
        QTest::newRow("three dashes make a divider") << "|" << "---" << "---\n|";
        QTest::newRow("dashes and Return make a divider") << "\\---|" << "<Return>" << "---\n|";
        QTest::newRow("dashes and a letter do not") << "\\---|" << "x<Return>" << "---x\n|";
        QTest::newRow("nothing types into a divider") << "---|" << "ab" << "---|";
        QTest::newRow("Return continues a bullet") << "- milk|" << "<Return>" << "- milk\n- |";
        QTest::newRow("Return leaves an empty bullet") << "- |\nx" << "<Return>" << "|\nx";
        QTest::newRow("Return outdents an empty nested bullet") << "    - |" << "<Return>" << "  - |";
        QTest::newRow("Return splits a checked to-do") << "[x] mi|lk" << "<Return>" << "[x] mi\n[ ] |lk";
        QTest::newRow("Return after a heading is plain") << "# Title|" << "<Return>" << "# Title\n|";
        QTest::newRow("Return in an empty toggle leaves text") << "  > |\nx" << "<Return>" << "  |\nx";
        QTest::newRow("Return after an open toggle adds a child") << "> t|\nx" << "<Return>" << "> t\n  |\nx";
        QTest::newRow("a child of a level-3 toggle stays at 3") << "      > t|" << "<Return>c" << "      > t\n      c|";
        QTest::newRow("Return after a folded toggle adds a toggle after its children")
            << ">> t|\n  child\nnext" << "<Return>" << ">> t\n  child\n> |\nnext";
        QTest::newRow("Return at a toggle's text start opens a line above")
            << "> |t" << "<Return>" << "\n> |t";
        QTest::newRow("Return on an empty indented line outdents") << "a\n  |" << "<Return>" << "a\n|";
        QTest::newRow("Return at the end of an indented last line keeps the level")
            << "  a|" << "<Return>b" << "  a\n  b|";
        QTest::newRow("Backspace after a nested bullet's marker outdents, then unmarks")
            << "  - |milk" << "<BS><BS>" << "|milk";
        QTest::newRow("Backspace at an indented line's start outdents, then joins")
            << "a\n  |b" << "<BS><BS>" << "a|b";
        QTest::newRow("Delete at the end of the line above outdents the indented line")
            << "a|\n  b" << "<Del>" << "a|\nb";
        QTest::newRow("Tab indents, Shift-Tab outdents") << "- |a" << "<Tab><Tab><S-Tab>" << "  - |a";
        QTest::newRow("Tab stops at level 3") << "      - |a" << "<Tab>" << "      - |a";
        QTest::newRow("Tab does nothing on a heading") << "# |a" << "<Tab>" << "# |a";
        QTest::newRow("Shift-Tab does nothing at level 0") << "- |a" << "<S-Tab>" << "- |a";
        QTest::newRow("closing a bold mark styles the word") << "|" << "**word**" << "word|";
        QTest::newRow("an asterisk inside a word is typed") << "2|" << "*3*" << "2*3*|";
        QTest::newRow("Ctrl+L makes and unmakes a to-do") << "mi|lk" << "<C-l>" << "[ ] mi|lk";
        QTest::newRow("Ctrl+L on a bullet makes a to-do") << "  - mi|lk" << "<C-l>" << "  [ ] mi|lk";
        QTest::newRow("Ctrl+L on a to-do makes text") << "[ ] mi|lk" << "<C-l>" << "mi|lk";
        QTest::newRow("arrow left from after a marker goes to the line above") << "a\n- |b" << "<Left>" << "a|\n- b";
        QTest::newRow("arrow right from the line above lands after the marker") << "a|\n- b" << "<Right>" << "a\n- |b";
        QTest::newRow("arrow down skips a folded toggle's children")
            << ">> t|\n  c1\n  c2\nn" << "<Down>" << ">> t\n  c1\n  c2\nn|";
        QTest::newRow("arrow up from below lands on the toggle's line")
            << ">> t\n  c1\nnnnnnnnnnnnn|" << "<Up>" << ">> t|\n  c1\nnnnnnnnnnnnn";
        QTest::newRow("Delete at a folded toggle's end outdents its hidden text line")
            << ">> t|\n  c1" << "<Del>" << ">> t|\nc1";
    }

    void typing()
    {
        QFETCH(QString, before);
        QFETCH(QString, keys);
        QFETCH(QString, after);
        Rig rig(before);
        type(&rig.view, keys);
        QCOMPARE(rig.shown(), after);
    }

    void replacingAcrossAParagraphBreak_data()
    {
        // A selection from "|" over `length` units holds a line break; what replaces it may never
        // leave a marker inside text, and a block after the selection keeps its kind and level.
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("after");

        QTest::newRow("Return from a to-do to the next") << "[ ] ab|c\n[ ] def" << 2 << "<Return>" << ""
                                                         << "[ ] ab\n[ ] |def";
        QTest::newRow("Return from text to a nested bullet") << "ab|c\n  - def" << 2 << "<Return>" << ""
                                                             << "ab\n  - |def";
        QTest::newRow("Return from a heading to a to-do") << "# ab|c\n[x] def" << 2 << "<Return>" << ""
                                                          << "# ab\n[x] |def";
        QTest::newRow("Return over a whole line") << "|abc\n[ ] def" << 4 << "<Return>" << "" << "\n[ ] |def";
        QTest::newRow("Return from a to-do into text splits the to-do") << "[ ] ab|c\nxyz" << 2 << "<Return>" << ""
                                                                         << "[ ] ab\n[ ] |xyz";
        QTest::newRow("typing joins the block as text") << "[ ] ab|c\n[ ] def" << 2 << "x" << ""
                                                        << "[ ] abx|def";
        QTest::newRow("typing over a whole line") << "|abc\n- def" << 4 << "x" << "" << "x|def";
        QTest::newRow("Backspace joins the block as text") << "[ ] ab|c\n[ ] def" << 2 << "<BS>" << ""
                                                           << "[ ] ab|def";
        QTest::newRow("Backspace over a whole line keeps the block") << "|abc\n[ ] def" << 4 << "<BS>" << ""
                                                                     << "[ ] |def";
        QTest::newRow("Delete over a whole line keeps the level") << "|abc\n    - def" << 4 << "<Del>" << ""
                                                                  << "    - |def";
        QTest::newRow("Delete of an empty line above a block") << "|\n[ ] def" << 0 << "<Del>" << ""
                                                               << "[ ] |def";
        QTest::newRow("cut over a whole line") << "|abc\n> def" << 4 << "<C-x>" << "" << "> |def";
        QTest::newRow("cut into a block") << "a|bc\n> def" << 3 << "<C-x>" << "" << "a|def";
        QTest::newRow("pasted lines join the block as text") << "[ ] ab|c\n[ ] def" << 2 << "<C-v>" << "x\ny"
                                                             << "[ ] abx\ny|def";
        QTest::newRow("pasted text ending in a line break") << "ab|c\n[ ] def" << 2 << "<C-v>" << "x\n"
                                                            << "abx\n[ ] |def";
        QTest::newRow("pasted blocks ending in a line break") << "ab|c\n[ ] def" << 2 << "<C-v>" << "- x\n"
                                                              << "abx\n[ ] |def";
        QTest::newRow("pasted blocks join the block as text") << "ab|c\n[ ] def" << 2 << "<C-v>" << "- x\n- y"
                                                              << "abx\n- y|def";
        QTest::newRow("a pasted marker character is dropped") << "ab|c\n[ ] def" << 2 << "<C-v>"
                                                              << QString("x") + QChar(0xFFFC) + "\n"
                                                              << "abx\n[ ] |def";
    }

    void replacingAcrossAParagraphBreak()
    {
        QFETCH(QString, before);
        QFETCH(int, length);
        QFETCH(QString, keys);
        QFETCH(QString, clipboard);
        QFETCH(QString, after);
        Rig rig(before);
        QTextCursor cursor = rig.view.textCursor();
        cursor.setPosition(cursor.position() + length, QTextCursor::KeepAnchor);
        rig.view.setTextCursor(cursor);
        if (!clipboard.isEmpty())
            QGuiApplication::clipboard()->setText(clipboard);
        type(&rig.view, keys);
        QCOMPARE(rig.shown(), after);
        for (const ScratchBlock &block : rig.view.blocks())
            QVERIFY2(!block.text.contains(QChar(0xFFFC)), qPrintable(block.text));
        // Every marker left in the text begins a paragraph of a kind with a marker.
        const QString text = rig.view.plainText();
        for (int i = 0; i < text.size(); ++i) {
            if (text[i] != QChar(0xFFFC))
                continue;
            QVERIFY2(i == 0 || text[i - 1] == QLatin1Char('\n'), qPrintable(QString::number(i)));
            QVERIFY(hasMarker(rig.view.paragraphInfo(i).kind));
        }
    }

    void boldWordUndoesToItsMarks()
    {
        Rig rig("|");
        type(&rig.view, "**word*");
        type(&rig.view, "*");
        const QList<ScratchBlock> blocks = rig.view.blocks();
        QCOMPARE(blocks.size(), 1);
        QCOMPARE(blocks[0].text, QStringLiteral("word"));
        QCOMPARE(blocks[0].styles, std::optional(QList<ScratchSpan>{{0, 4, ScratchTextStyle::bold}}));
        type(&rig.view, "<C-z>");
        QCOMPARE(rig.view.blocks()[0].text, QStringLiteral("**word*"));
        QCOMPARE(rig.view.blocks()[0].styles, std::nullopt);
        type(&rig.view, "<C-S-z>");
        QCOMPARE(rig.view.blocks()[0].text, QStringLiteral("word"));
    }

    void typedTextUndoesAndRedoes()
    {
        Rig rig("|");
        type(&rig.view, "- milk<Return>eggs");
        QCOMPARE(rig.shown(), QStringLiteral("- milk\n- eggs|"));
        // Typed characters undo together; each transformed edit is a step of its own.
        type(&rig.view, "<C-z>");
        QCOMPARE(rig.shown(), QStringLiteral("- milk\n- |"));
        type(&rig.view, "<C-S-z>");
        QCOMPARE(rig.shown(), QStringLiteral("- milk\n- eggs|"));
        for (int i = 0; i < 10 && !rig.view.blocks().isEmpty(); ++i)
            type(&rig.view, "<C-z>");
        QCOMPARE(rig.view.blocks(), QList<ScratchBlock>{});
        QVERIFY(rig.edits > 0);
    }

    void styleShortcuts_data()
    {
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<int>("bit");
        QTest::newRow("bold") << "<C-b>" << 1;
        QTest::newRow("italic") << "<C-i>" << 2;
        QTest::newRow("underline") << "<C-u>" << 4;
        QTest::newRow("strike-through") << "<C-S-x>" << 8;
    }

    void styleShortcuts()
    {
        QFETCH(QString, shortcut);
        QFETCH(int, bit);
        // A selection that is partly styled becomes styled all over, then not at all.
        ScratchBlock block{Kind::text, "one two", false, {}, {}, QList<ScratchSpan>{{0, 3, {bit}}}};
        Rig rig("");
        rig.view.setBlocks({block});
        QTextCursor cursor = rig.view.textCursor();
        cursor.setPosition(0);
        cursor.setPosition(7, QTextCursor::KeepAnchor);
        rig.view.setTextCursor(cursor);
        type(&rig.view, shortcut);
        QCOMPARE(rig.view.blocks()[0].styles, std::optional(QList<ScratchSpan>{{0, 7, {bit}}}));
        QCOMPARE(rig.view.textCursor().selectionStart(), 0);
        QCOMPARE(rig.view.textCursor().selectionEnd(), 7);
        type(&rig.view, shortcut);
        QCOMPARE(rig.view.blocks()[0].styles, std::nullopt);

        // With nothing selected the style applies to what is typed next, until switched off.
        cursor.setPosition(7);
        rig.view.setTextCursor(cursor);
        type(&rig.view, shortcut + " x" + shortcut + "y");
        QCOMPARE(rig.view.blocks()[0].text, QStringLiteral("one two xy"));
        QCOMPARE(rig.view.blocks()[0].styles, std::optional(QList<ScratchSpan>{{7, 2, {bit}}}));
    }

    void boldRunUsesTheBoldFont()
    {
        Rig rig("|");
        type(&rig.view, "<C-b>ab");
        const QTextBlock block = rig.view.document()->firstBlock();
        const QTextCharFormat format = block.begin().fragment().charFormat();
        QCOMPARE(format.font().bold(), true);
    }

    void otherModifiersFallThrough()
    {
        Rig rig("ab|");
        QTest::keyClick(&rig.view, Qt::Key_B, Qt::ControlModifier | Qt::AltModifier);
        QCOMPARE(rig.view.blocks()[0].styles, std::nullopt);
        QCOMPARE(PadFormat::styleBits(rig.view.typingFormat()), 0);
    }

    void shortcutsFollowThePhysicalKey()
    {
        // On a layout where the key in the B position types another letter, Ctrl with it is
        // still bold (X11 key code 56), not cut.
        Rig rig("ab|");
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::ControlModifier, 56, 0, 0, QStringLiteral("x"));
        QApplication::sendEvent(&rig.view, &press);
        QCOMPARE(PadFormat::styleBits(rig.view.typingFormat()), 1);
        QCOMPARE(rig.view.blocks()[0].text, QStringLiteral("ab"));
    }

    void inputMethodCommitsMeetTheRules()
    {
        Rig rig("-|");
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral(" "));
        QApplication::sendEvent(&rig.view, &commit);
        QCOMPARE(rig.shown(), QStringLiteral("- |"));
        QInputMethodEvent word;
        word.setCommitString(QStringLiteral("ça"));
        QApplication::sendEvent(&rig.view, &word);
        QCOMPARE(rig.shown(), QStringLiteral("- ça|"));
    }

    void typingIntoHiddenTextOpensItsToggle()
    {
        // The caret at the very end, after hidden text without a final line feed, is inside it:
        // what is typed there opens the fold.
        Rig rig(">> t\n  c");
        QCOMPARE(rig.view.folded(), (QList<TextRange>{{3, 1}}));
        type(&rig.view, "x");
        QTRY_COMPARE(rig.shown(), QStringLiteral("> t\n  cx|"));
        QCOMPARE(rig.view.folded(), QList<TextRange>{});
    }

    void linkFieldSetsAndRemovesALink()
    {
        QStringList opened;
        Rig rig("see the |site");
        rig.view.openUrl = [&opened](const QUrl &url) { opened.append(url.toString()); };
        bool fieldOpen = false;
        rig.view.onLinkField = [&fieldOpen](bool open) { fieldOpen = open; };
        QTextCursor cursor = rig.view.textCursor();
        cursor.setPosition(8);
        cursor.setPosition(12, QTextCursor::KeepAnchor);
        rig.view.setTextCursor(cursor);
        type(&rig.view, "<C-k>");
        QVERIFY(rig.view.linkField());
        QVERIFY(fieldOpen);
        QCOMPARE(rig.view.linkField()->lineEdit()->text(), QString());
        QTest::keyClicks(rig.view.linkField()->lineEdit(), "example.com/a b");
        QTest::keyClick(rig.view.linkField()->lineEdit(), Qt::Key_Return);
        QVERIFY(rig.view.linkField()->isVisible()); // a space: no address, the field stays
        rig.view.linkField()->lineEdit()->setText(" example.com\t");
        QTest::keyClick(rig.view.linkField()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(!rig.view.linkField());
        QVERIFY(!fieldOpen);
        QList<ScratchLink> links{{8, 4, QUrl("https://example.com")}};
        QCOMPARE(rig.view.blocks()[0].links, links);

        // The caret just after the link targets it; the field shows its address; empty removes it.
        cursor.setPosition(12);
        rig.view.setTextCursor(cursor);
        type(&rig.view, "<C-k>");
        QVERIFY(rig.view.linkField());
        QCOMPARE(rig.view.linkField()->lineEdit()->text(), QStringLiteral("https://example.com"));
        rig.view.linkField()->lineEdit()->clear();
        QTest::keyClick(rig.view.linkField()->lineEdit(), Qt::Key_Return);
        QTRY_VERIFY(!rig.view.linkField());
        QCOMPARE(rig.view.blocks()[0].links, QList<ScratchLink>{});
        QCOMPARE(rig.view.document()->firstBlock().begin().fragment().charFormat().foreground().color(), PadTheme::ink);
    }

    void linkFieldNeedsOneLine()
    {
        Rig rig("ab\ncd|");
        QTextCursor cursor = rig.view.textCursor();
        cursor.setPosition(1);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        rig.view.setTextCursor(cursor);
        type(&rig.view, "<C-k>");
        QVERIFY(!rig.view.linkField());
        cursor.setPosition(1);
        rig.view.setTextCursor(cursor);
        type(&rig.view, "<C-k>");
        QVERIFY(!rig.view.linkField()); // a caret away from any link
    }

    void linkClicks()
    {
        QStringList opened;
        ScratchBlock block{Kind::text, "go to site now", false, {{6, 4, QUrl("https://example.com")}}, {}, {}};
        ScratchBlock ftp{Kind::text, "old", false, {{0, 3, QUrl("ftp://example.com")}}, {}, {}};
        Rig rig("");
        rig.view.openUrl = [&opened](const QUrl &url) { opened.append(url.toString()); };
        rig.view.setBlocks({block, ftp});
        QTextCursor probe(rig.view.document());
        probe.setPosition(8);
        const QPoint point = rig.view.cursorRect(probe).center();
        // The pointer over the link turns its underline to the accent, drawing only.
        QTest::mouseMove(rig.view.viewport(), point);
        QCOMPARE(rig.view.hovered(), std::optional(TextRange{6, 4}));
        QCOMPARE(rig.view.extraSelections().size(), 1);
        QCOMPARE(rig.view.extraSelections()[0].format.underlineColor(), PadTheme::accent);
        QTest::mouseMove(rig.view.viewport(), QPoint(2, point.y() + 60));
        QCOMPARE(rig.view.hovered(), std::nullopt);
        QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(opened, QStringList{"https://example.com"});
        QCOMPARE(rig.view.textCursor().position(), 8); // the caret went into the link
        QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, point);
        QCOMPARE(opened.size(), 1); // the caret stood in the link: the click only moves it
        QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, QPoint(2, point.y()));
        QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, Qt::ControlModifier, point);
        QCOMPARE(opened.size(), 1); // Ctrl-click never opens
        probe.setPosition(16);
        QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, rig.view.cursorRect(probe).center());
        QCOMPARE(opened.size(), 1); // another scheme never opens
    }

    void clickingACheckCircleChecksIt()
    {
        Rig rig("a|\n[ ] milk\n  [ ] eggs");
        const QTextBlock milk = rig.view.document()->findBlock(2);
        const QRect box = rig.view.markerRect(milk.position());
        QCOMPARE(box.left(), 0);
        QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, QPoint(9, box.center().y()));
        QCOMPARE(rig.shown(), QStringLiteral("a|\n[x] milk\n  [ ] eggs"));
        // x = 30 lies past the 0...22 box: the caret moves instead.
        QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, QPoint(30, box.center().y()));
        QVERIFY(rig.view.blocks()[1].done);
        QVERIFY(rig.view.textCursor().position() > 2);
        // A level-1 to-do's box is 24...46.
        const QRect eggs = rig.view.markerRect(rig.view.document()->findBlock(rig.view.source().length()).position());
        QCOMPARE(eggs.left(), 24);
        QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, QPoint(33, eggs.center().y()));
        QVERIFY(rig.view.blocks()[2].done);
    }

    void foldingAToggleByItsChevron()
    {
        Rig rig("> t|\n  c1\n    c2\n  c3\nnext");
        const QRect chevron = rig.view.markerRect(0);
        QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, {}, chevron.center());
        QCOMPARE(rig.view.folded(), (QList<TextRange>{{3, 9}}));
        QVERIFY(!rig.view.document()->findBlock(3).isVisible());
        QVERIFY(rig.view.document()->findBlock(12).isVisible());
        QVERIFY(rig.view.blocks()[0].done);
        type(&rig.view, "<C-z>");
        QCOMPARE(rig.view.folded(), QList<TextRange>{});
        QVERIFY(rig.view.document()->findBlock(3).isVisible());
        QVERIFY(!rig.view.blocks()[0].done);
    }

    void altClickOpensOneAndFoldsItsSiblings()
    {
        Rig rig(">> a\n  x\n> b|\n  y\n> c\n  > d\n    z");
        const int b = rig.view.document()->findBlock(9).position();
        QTest::mouseClick(rig.view.viewport(), Qt::LeftButton, Qt::AltModifier, rig.view.markerRect(0).center());
        const QList<ScratchBlock> blocks = rig.view.blocks();
        QCOMPARE(blocks[0].done, false);
        QCOMPARE(blocks[2].done, true);
        QCOMPARE(blocks[4].done, true);
        QCOMPARE(blocks[5].done, false); // a level-1 toggle keeps its state
        Q_UNUSED(b);
    }

    void copyingPutsMarkdownAndPastingReadsIt()
    {
        Rig rig("[ ] milk|\n  - eggs");
        // Selected from just after the marker: the to-do's kind is copied too.
        QTextCursor cursor = rig.view.textCursor();
        cursor.setPosition(1);
        cursor.setPosition(rig.view.source().length(), QTextCursor::KeepAnchor);
        rig.view.setTextCursor(cursor);
        type(&rig.view, "<C-c>");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("- [ ] milk\n    - eggs"));

        // Part of a block's text is copied as a text line.
        cursor.setPosition(2);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        rig.view.setTextCursor(cursor);
        type(&rig.view, "<C-c>");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("il"));

        // Pasted at the start of an empty line the blocks come back; in mid-line the first line
        // joins as text.
        QGuiApplication::clipboard()->setText(QStringLiteral("- [ ] milk\n    - **eggs**"));
        Rig target("a|\n");
        type(&target.view, "<Down><C-v>");
        QCOMPARE(target.shown(), QStringLiteral("a\n[ ] milk\n  - eggs|"));
        QCOMPARE(target.view.blocks()[2].styles, std::optional(QList<ScratchSpan>{{0, 4, ScratchTextStyle::bold}}));
        Rig middle("ab|cd");
        type(&middle.view, "<C-v>");
        QCOMPARE(middle.shown(), QStringLiteral("abmilk\n  - eggs|cd"));

        // Cut copies, then deletes through the typing rules; undo brings it back.
        Rig cut("one |two");
        cursor = cut.view.textCursor();
        cursor.setPosition(4);
        cursor.setPosition(7, QTextCursor::KeepAnchor);
        cut.view.setTextCursor(cursor);
        type(&cut.view, "<C-x>");
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("two"));
        QCOMPARE(cut.shown(), QStringLiteral("one |"));
        type(&cut.view, "<C-z>");
        QCOMPARE(cut.view.blocks()[0].text, QStringLiteral("one two"));
    }

    void pastingAnAddress()
    {
        Rig rig("see |");
        QGuiApplication::clipboard()->setText(QStringLiteral("  https://example.com/x  "));
        type(&rig.view, "<C-v>");
        QCOMPARE(rig.view.blocks()[0].text, QStringLiteral("see https://example.com/x"));
        QCOMPARE(rig.view.blocks()[0].links, (QList<ScratchLink>{{4, 21, QUrl("https://example.com/x")}}));
        // Typing right after a link does not extend it.
        type(&rig.view, " ok");
        QCOMPARE(rig.view.blocks()[0].links[0].length, 21);

        Rig word("a |word");
        QTextCursor cursor = word.view.textCursor();
        cursor.setPosition(2);
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        word.view.setTextCursor(cursor);
        QGuiApplication::clipboard()->setText(QStringLiteral("mailto:me@example.com"));
        type(&word.view, "<C-v>");
        QCOMPARE(word.view.blocks()[0].text, QStringLiteral("a word"));
        QCOMPARE(word.view.blocks()[0].links, (QList<ScratchLink>{{2, 4, QUrl("mailto:me@example.com")}}));

        Rig tab("a|");
        QGuiApplication::clipboard()->setText(QStringLiteral("\t"));
        type(&tab.view, "<C-v>");
        QCOMPARE(tab.shown(), QStringLiteral("a|")); // a tab alone is never pasted

        Rig spaced("|");
        QGuiApplication::clipboard()->setText(QStringLiteral("https://a.com b"));
        type(&spaced.view, "<C-v>");
        QCOMPARE(spaced.view.blocks()[0].links, QList<ScratchLink>{});
    }

    void pastingIsBoundedByTheLimit()
    {
        Rig rig("|");
        QString big(60000, QLatin1Char('x'));
        big[49999] = QChar(0xD83D); // a surrogate pair across the limit is not split
        big[50000] = QChar(0xDE00);
        QGuiApplication::clipboard()->setText(big);
        type(&rig.view, "<C-v>");
        QCOMPARE(rig.view.source().length(), 49999);
        type(&rig.view, "<C-v>y");
        QCOMPARE(rig.view.source().length(), 50000); // one more letter fits, then nothing
        type(&rig.view, "z");
        QCOMPARE(rig.view.source().length(), 50000);
        type(&rig.view, "<BS>");
        QCOMPARE(rig.view.source().length(), 49999);

        // Pasted markdown of any size is parsed in linear time: this runs in milliseconds.
        Rig markdown("|");
        QString marks;
        for (int i = 0; i < 12000; ++i)
            marks += QStringLiteral("*a ");
        QGuiApplication::clipboard()->setText(QStringLiteral("- x\n") + marks);
        QElapsedTimer timer;
        timer.start();
        type(&markdown.view, "<C-v>");
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(markdown.view.blocks().size(), 2);
    }

    void staleTextReloadsAndDropsTheKey()
    {
        Rig rig("a|");
        bool stale = true;
        int reloads = 0;
        rig.view.isStale = [&stale] { return stale; };
        rig.view.reload = [&] {
            ++reloads;
            stale = false;
            rig.view.setBlocks({ScratchBlock{Kind::text, "fresh", false, {}, {}, {}}});
        };
        type(&rig.view, "x");
        QCOMPARE(reloads, 1);
        QCOMPARE(rig.view.blocks()[0].text, QStringLiteral("fresh"));
        type(&rig.view, "<C-z>");
        QCOMPARE(rig.view.blocks()[0].text, QStringLiteral("fresh")); // nothing to undo past a load
    }
};

QTEST_MAIN(EditorViewTest)
#include "EditorViewTest.moc"
