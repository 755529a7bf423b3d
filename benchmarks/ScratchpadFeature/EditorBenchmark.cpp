// Figures for the block editor on a document at the length limit (50,000 UTF-16 units):
//   load   setBlocks and the first paint of the visible page
//   key    one typed character in mid-document: the typing rules, the edit and the restyling
//          of the touched paragraph (the change processing included)
// Prints the median and the worst of the runs. With --shots <folder>, renders the editor's
// looks to PNG files there instead.

#include "ScratchpadFeature/PadFormat.h"
#include "ScratchpadFeature/PadText.h"
#include "ScratchpadFeature/PadTextView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPainter>
#include <QTest>
#include <QTextBlock>

#include <algorithm>
#include <cstdio>
#include <ctime>

using Kind = ScratchBlock::Kind;

namespace {

QList<ScratchBlock> fullDocument()
{
    const Kind kinds[] = {Kind::text, Kind::bullet, Kind::todo, Kind::toggle, Kind::heading1, Kind::text, Kind::bullet};
    QList<ScratchBlock> blocks;
    int units = 0;
    for (int i = 0; units < 50000; ++i) {
        ScratchBlock block;
        block.type = kinds[i % 7];
        block.text = QStringLiteral("Line %1 of the notes, with a link and some bold words").arg(i);
        block.done = block.type == Kind::todo && i % 2;
        if (block.type != Kind::heading1 && i % 3)
            block.level = i % 4;
        block.styles = QList<ScratchSpan>{{int(block.text.size()) - 10, 4, ScratchTextStyle::bold}};
        block.links = {{int(block.text.indexOf(QLatin1String("link"))), 4, QUrl("https://example.com")}};
        const int length = int(block.text.size()) + (hasMarker(block.type) ? 1 : 0) + 1;
        if (units + length > 50000)
            block.text.truncate(std::max(0, 50000 - units - 2));
        units += int(block.text.size()) + (hasMarker(block.type) ? 1 : 0) + 1;
        blocks.append(block);
    }
    return blocks;
}

// CPU time of this thread: on a machine busy with other work the wall time also counts the
// waits for a core, so both are printed.
double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Figures
{
    double median;
    double worst;
};

Figures figures(QList<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples.last()};
}

int benchmark()
{
    const QList<ScratchBlock> blocks = fullDocument();
    PadTextView view;
    view.resize(600, 336);
    view.show();
    QApplication::processEvents();

    if (qEnvironmentVariableIsSet("PAD_DETAIL")) {
        for (int run = 0; run < 5; ++run) {
            QTextDocument standalone;
            QElapsedTimer timer;
            timer.start();
            PadText::setBlocks(standalone, blocks);
            const double built = timer.nsecsElapsed() / 1e6;
            const auto back = PadText::blocksFromText(standalone);
            std::printf("standalone build %.2f, read back %.2f ms\n", built, timer.nsecsElapsed() / 1e6 - built);
        }
    }
    QList<double> load;
    QList<double> loadCpu;
    for (int run = 0; run < 15; ++run) {
        QElapsedTimer timer;
        const double cpu = threadCpuMs();
        timer.start();
        view.setBlocks(blocks);
        const double set = timer.nsecsElapsed() / 1e6;
        view.viewport()->repaint();
        load.append(timer.nsecsElapsed() / 1e6);
        loadCpu.append(threadCpuMs() - cpu);
        if (qEnvironmentVariableIsSet("PAD_DETAIL"))
            std::printf("set %.2f total %.2f\n", set, load.last());
        QApplication::processEvents();
    }
    std::printf("document: %d units in %lld blocks\n", view.source().length(), qlonglong(blocks.size()));

    // Keys typed in the middle of a paragraph halfway down.
    const QTextBlock middle = view.document()->findBlock(view.source().length() / 2);
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(middle.position() + 8);
    view.setTextCursor(cursor);
    view.setFocus();
    QList<double> key;
    QList<double> keyCpu;
    for (int run = 0; run < 200; ++run) {
        QElapsedTimer timer;
        const double cpu = threadCpuMs();
        timer.start();
        QTest::keyClick(&view, run % 2 ? Qt::Key_Backspace : Qt::Key_X);
        key.append(timer.nsecsElapsed() / 1e6);
        keyCpu.append(threadCpuMs() - cpu);
    }
    const Figures l = figures(load);
    const Figures k = figures(key);
    const Figures lc = figures(loadCpu);
    const Figures kc = figures(keyCpu);
    std::printf("load and show: median %.2f ms, worst %.2f ms wall; CPU median %.2f ms, worst %.2f ms (budget 50 ms)\n",
                l.median, l.worst, lc.median, lc.worst);
    std::printf("keystroke:     median %.3f ms, worst %.3f ms wall; CPU median %.3f ms, worst %.3f ms (budget 2 ms)\n",
                k.median, k.worst, kc.median, kc.worst);
    return 0;
}

ScratchBlock b(Kind kind, const QString &text, bool done = false, std::optional<int> level = {},
               std::optional<QList<ScratchSpan>> styles = {}, QList<ScratchLink> links = {})
{
    return ScratchBlock{kind, text, done, links, level, styles};
}

void shot(PadTextView &view, const QString &folder, const QString &name)
{
    QImage image(view.size() * 2, QImage::Format_ARGB32);
    image.setDevicePixelRatio(2);
    image.fill(Qt::black);
    QPainter painter(&image);
    view.render(&painter, {}, {}, QWidget::DrawChildren);
    painter.end();
    image.save(QDir(folder).filePath(name));
}

int shots(const QString &folder)
{
    QDir().mkpath(folder);
    const QUrl site("https://example.com");
    const QList<ScratchBlock> every{
        b(Kind::heading1, "Groceries and plans"),
        b(Kind::text, "Plain text with bold, italic, underline and struck words.", false, {},
          QList<ScratchSpan>{{16, 4, ScratchTextStyle::bold}, {22, 6, ScratchTextStyle::italic},
                             {30, 9, ScratchTextStyle::underline}, {44, 6, ScratchTextStyle::strikethrough}}),
        b(Kind::bullet, "Milk"),
        b(Kind::bullet, "Oat milk, if they have it", false, 1),
        b(Kind::bullet, "the barista kind", false, 2),
        b(Kind::todo, "Book the dentist"),
        b(Kind::todo, "Pay the rent", true),
        b(Kind::todo, "Ask about the lease", false, 1),
        b(Kind::divider, ""),
        b(Kind::toggle, "Trip ideas (folded)", true),
        b(Kind::text, "hidden child", false, 1),
        b(Kind::toggle, "Reading list"),
        b(Kind::text, "See the review on the site for details.", false, 1, {}, {{22, 4, site}}),
        b(Kind::bullet, "A long bullet that wraps onto a second line to show how the text lines up under the first word.", false, 1),
        b(Kind::text, "Last line."),
    };
    PadTextView view;
    view.resize(600, 336);
    view.setBlocks(every);
    view.show();
    QApplication::processEvents();
    shot(view, folder, QStringLiteral("editor-every-kind.png"));

    // The link under the pointer and the open link field.
    const QTextBlock linked = view.document()->findBlockByNumber(12);
    QTextCursor cursor = view.textCursor();
    cursor.setPosition(linked.position() + 24);
    view.setTextCursor(cursor);
    QTest::mouseMove(view.viewport(), view.cursorRect(cursor).center());
    QApplication::processEvents();
    shot(view, folder, QStringLiteral("editor-link-hover.png"));
    view.showLinkField();
    QApplication::processEvents();
    shot(view, folder, QStringLiteral("editor-link-field.png"));
    std::printf("screenshots in %s\n", qPrintable(folder));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--shots")); at >= 0 && at + 1 < arguments.size())
        return shots(arguments[at + 1]);
    return benchmark();
}
