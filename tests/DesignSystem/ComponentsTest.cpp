#include "DesignSystem/IconButton.h"
#include "DesignSystem/NotchCard.h"
#include "DesignSystem/NotchTextField.h"
#include "DesignSystem/PillButton.h"
#include "DesignSystem/ProgressRing.h"
#include "DesignSystem/SymbolView.h"
#include "DesignSystem/TabularText.h"
#include "DesignSystem/Tokens.h"
#include "Support/PaintCounter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QToolTip>

#include <cmath>

namespace {

// The colour of a pixel of a widget's rendering, composited on black as the notch shows it.
QColor onBlack(QWidget &w, QPointF at)
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    return img.pixelColor(at.toPoint());
}

// How many pixels of a rendering on black differ clearly from black.
int litPixels(QWidget &w, QRect area = {})
{
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
    if (area.isNull())
        area = img.rect();
    int lit = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            lit += qGray(img.pixel(x, y)) > 40;
    return lit;
}

// The threads of Qt's global pool that exist in this process (an idle one lives on until the
// pool's expiry, 30 s by default).
int pooledThreads()
{
    const QDir tasks(QStringLiteral("/proc/self/task"));
    int pooled = 0;
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(task + QStringLiteral("/comm")));
        pooled += name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)";
    }
    return pooled;
}

} // namespace

class ComponentsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void iconButtonClicksInsideItsCircle()
    {
        int clicks = 0;
        IconButton button(QStringLiteral("calendar"), QStringLiteral("Calendar"), false, [&] { ++clicks; });
        button.show();
        QCOMPARE(button.size(), QSize(28, 28));
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(14, 14));
        QCOMPARE(clicks, 1);
        // The corner of the square lies outside the circle.
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(clicks, 1);
        QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(14, 1));
        QCOMPARE(clicks, 2);
    }

    void iconButtonLooks()
    {
        IconButton button(QStringLiteral("calendar"), QStringLiteral("Calendar"), false, nullptr);
        button.show();
        QCOMPARE(button.foreground(), NotchColor::secondary);
        const int dim = qGray(onBlack(button, {14, 14}).rgb());
        const int litDim = litPixels(button);
        QVERIFY(litDim > 20); // the glyph is drawn
        button.setSelected(true);
        QCOMPARE(button.foreground(), NotchColor::primary);
        QVERIFY(litPixels(button) >= litDim);
        QVERIFY(qGray(onBlack(button, {14, 14}).rgb()) >= dim);
        // The glyph stays within the 16-pixel symbol box in the middle.
        QCOMPARE(litPixels(button, QRect(0, 0, 28, 5)), 0);
        QCOMPARE(button.iconRect(), QRectF(6, 6, 16, 16));
        button.setSystemName(QStringLiteral("lucide-calendar"));
        QCOMPARE(button.iconRect(), QRectF(5.5, 5.5, 17, 17));
    }

    // Hovering shows the help text as the tooltip; it is also the accessible name.
    void iconButtonHelpOnHover()
    {
        IconButton button(QStringLiteral("timer"), QStringLiteral("Work session"), false, nullptr);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTest::mouseMove(&button, QPoint(14, 14));
        QHelpEvent help(QEvent::ToolTip, QPoint(14, 14), button.mapToGlobal(QPoint(14, 14)));
        QApplication::sendEvent(&button, &help);
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("Work session"));
        QCOMPARE(button.accessibleName(), QStringLiteral("Work session"));
        QToolTip::hideText();
    }

    void pillLooks_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QColor>("tint");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("fill");
        const QColor red(255, 59, 48);
        QColor redFill = red;
        redFill.setAlphaF(0.24f);
        QTest::newRow("plain") << false << QColor() << NotchColor::primary << NotchColor::pillFill;
        QTest::newRow("selected") << true << QColor() << QColor(Qt::black) << NotchColor::primary;
        QTest::newRow("tinted") << false << red << red << redFill;
        QTest::newRow("tinted and selected look the same") << true << red << red << redFill;
    }
    void pillLooks()
    {
        QFETCH(bool, selected);
        QFETCH(QColor, tint);
        QFETCH(QColor, text);
        QFETCH(QColor, fill);
        PillButton pill(QStringLiteral("Join"), selected, tint.isValid() ? std::optional(tint) : std::nullopt, nullptr);
        QCOMPARE(pill.textColor(), text);
        QCOMPARE(pill.fillColor(), fill);
        pill.resize(pill.sizeHint());
        // The middle of the capsule's edge shows the fill over black.
        QColor expected = fill;
        const QColor shown = onBlack(pill, {3, pill.height() / 2.0});
        const double a = expected.alphaF();
        QVERIFY2(std::abs(shown.red() - expected.red() * a) <= 3 && std::abs(shown.green() - expected.green() * a) <= 3,
                 qPrintable(shown.name()));
    }

    void pillSizeAndClicks()
    {
        int clicks = 0;
        PillButton pill(QStringLiteral("Yes & no"), false, std::nullopt, [&] { ++clicks; });
        const QFontMetricsF fm(NotchFont::system(13, QFont::Medium));
        const double textWidth = fm.horizontalAdvance(QStringLiteral("Yes & no"));
        QVERIFY(pill.sizeHint().width() - 24 >= textWidth && pill.sizeHint().width() - 24 <= textWidth + 2);
        QCOMPARE(pill.sizeHint().height(), int(std::ceil(fm.height())) + 12);
        QCOMPARE(pill.title(), QStringLiteral("Yes & no")); // verbatim, no mnemonic
        pill.resize(pill.sizeHint());
        pill.show();
        QTest::mouseClick(&pill, Qt::LeftButton, {}, pill.rect().center());
        QCOMPARE(clicks, 1);
        QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(1, 1)); // outside the capsule's round end
        QCOMPARE(clicks, 1);
        QTest::mouseClick(&pill, Qt::LeftButton, {}, QPoint(3, pill.height() / 2));
        QCOMPARE(clicks, 2);
    }

    void ringClamps_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<double>("fraction");
        QTest::newRow("-0.5") << -0.5 << 0.0;
        QTest::newRow("0") << 0.0 << 0.0;
        QTest::newRow("0.25") << 0.25 << 0.25;
        QTest::newRow("1") << 1.0 << 1.0;
        QTest::newRow("1.7") << 1.7 << 1.0;
        QTest::newRow("not a number") << std::nan("") << 0.0;
    }
    void ringClamps()
    {
        QFETCH(double, progress);
        QFETCH(double, fraction);
        QCOMPARE(ProgressRing::drawnFraction(progress), fraction);
    }

    // A 16-point ring that follows a stopwatch once a second: its arc moves a fraction of a
    // pixel most seconds, and those seconds paint nothing; a visible move paints once.
    void ringRepaintsOnlyWhenItsArcMoves()
    {
        ProgressRing ring(0.5, 2.5, NotchColor::accent);
        ring.resize(16, 16);
        ring.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ring));
        PaintCounter paints(&ring);
        PaintCounter::flush();
        paints.count = 0;
        ring.setProgress(0.5 + 1.0 / 3600);
        PaintCounter::flush();
        QCOMPARE(paints.count, 0);
        QCOMPARE(ring.progress(), 0.5 + 1.0 / 3600); // the value is kept, only the picture waits
        ring.setProgress(0.5 + 30.0 / 3600);
        PaintCounter::flush();
        QCOMPARE(paints.count, 1);
        // The smallest progress still shows an arc.
        ring.setProgress(0);
        const int trackRed = onBlack(ring, {8, 1}).red();
        ring.setProgress(1e-6);
        QVERIFY(onBlack(ring, {8, 1}).red() > trackRed + 60);
    }

    // Where the arc shows: a point on the ring at each clock position is orange or track.
    void ringDrawsFromTwelveClockwise_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<QList<bool>>("arcAt"); // 1:30, 4:30, 7:30, 10:30
        QTest::newRow("-0.5 draws no arc") << -0.5 << QList<bool>{false, false, false, false};
        QTest::newRow("0 draws no arc") << 0.0 << QList<bool>{false, false, false, false};
        QTest::newRow("quarter, twelve to three") << 0.25 << QList<bool>{true, false, false, false};
        QTest::newRow("three quarters") << 0.75 << QList<bool>{true, true, true, false};
        QTest::newRow("1 is full") << 1.0 << QList<bool>{true, true, true, true};
        QTest::newRow("1.7 is full") << 1.7 << QList<bool>{true, true, true, true};
    }
    void ringDrawsFromTwelveClockwise()
    {
        QFETCH(double, progress);
        QFETCH(QList<bool>, arcAt);
        ProgressRing ring(progress, 4, NotchColor::accent);
        ring.resize(40, 40);
        const double r = (40 - 4) / 2.0;
        const QList<double> angles{45, 135, 225, 315}; // clockwise from twelve
        for (int i = 0; i < 4; ++i) {
            const double a = angles[i] * M_PI / 180;
            const QPointF at(20 + r * std::sin(a), 20 - r * std::cos(a));
            const QColor c = onBlack(ring, at);
            const bool orange = c.red() > 200 && c.blue() < 80;
            QVERIFY2(orange == arcAt[i], qPrintable(QStringLiteral("%1 at %2°").arg(c.name()).arg(angles[i])));
            if (!orange)
                QVERIFY2(qGray(c.rgb()) > 20, "the track is drawn"); // white at 0.14 on black
        }
    }

    // The closed notch repaints its ring a few times a minute: a paint that handed its fills to
    // Qt's thread pool started threads each time, which ended again at the pool's expiry.
    void ringPaintsWithoutThreads_data()
    {
        QTest::addColumn<int>("side");
        QTest::addColumn<qreal>("lineWidth");
        QTest::addColumn<qreal>("pixelRatio");
        QTest::newRow("closed timer ring") << 16 << 2.5 << 1.0;
        QTest::newRow("closed timer ring, twice the pixels") << 16 << 2.5 << 2.0;
        QTest::newRow("battery ring") << 14 << 2.0 << 1.0;
        QTest::newRow("wide ring") << 40 << 4.0 << 1.0;
    }
    void ringPaintsWithoutThreads()
    {
        QFETCH(int, side);
        QFETCH(qreal, lineWidth);
        QFETCH(qreal, pixelRatio);
        ProgressRing ring(0, lineWidth, NotchColor::accent);
        ring.resize(side, side);
        QImage img(ring.size() * pixelRatio, QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(pixelRatio);
        // No idle pool thread is left over to take a fill: one that needs the pool starts one.
        QThreadPool::globalInstance()->waitForDone();
        QTRY_COMPARE(pooledThreads(), 0);
        for (int i = 0; i <= 100; ++i) {
            ring.setProgress(i / 100.0);
            img.fill(Qt::transparent);
            ring.render(&img);
        }
        QCOMPARE(pooledThreads(), 0);
        QVERIFY(litPixels(ring) > side); // it did draw
    }

    void textFieldTypingAndReturn()
    {
        int submits = 0;
        NotchTextField field(QStringLiteral("Add a to-do"), [&] { ++submits; });
        QSignalSpy edits(&field, &NotchTextField::textChanged);
        field.resize(240, field.sizeHint().height());
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // Shown without taking the focus; the placeholder shows in the secondary colour.
        QVERIFY(!field.editor()->hasFocus());
        QCOMPARE(field.placeholder(), QStringLiteral("Add a to-do"));
        QCOMPARE(field.editor()->palette().color(QPalette::PlaceholderText), NotchColor::secondary);
        QCOMPARE(field.editor()->palette().color(QPalette::Text), NotchColor::primary);
        QVERIFY(litPixels(field, QRect(14, 8, 60, 14)) > 10);

        QTest::mouseClick(field.editor(), Qt::LeftButton);
        QTest::keyClicks(field.editor(), QStringLiteral("Buy milk"));
        QCOMPARE(field.text(), QStringLiteral("Buy milk"));
        QCOMPARE(edits.count(), 8);
        QTest::keyClick(field.editor(), Qt::Key_Return);
        QCOMPARE(submits, 1);
        QCOMPARE(field.text(), QStringLiteral("Buy milk"));

        // The binding's other direction: a text set from outside shows and is reported.
        field.setText(QString());
        QCOMPARE(field.editor()->text(), QString());
        QCOMPARE(edits.last().first().toString(), QString());
    }

    void textFieldLooks()
    {
        NotchTextField field(QStringLiteral("Search"), nullptr);
        field.resize(200, field.sizeHint().height());
        // Padding 12 × 8 around the editor on the track-coloured background.
        field.show();
        QCOMPARE(field.editor()->geometry().topLeft(), QPoint(12, 8));
        QCOMPARE(field.height() - field.editor()->geometry().bottom() - 1, 8);
        const QColor bg = onBlack(field, {100, 3});
        QVERIFY(std::abs(bg.red() - qRound(255 * 0.14)) <= 2);
    }

    void cardHeaders_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("hasHeader");
        QTest::addColumn<bool>("hasSymbol");
        QTest::newRow("title and symbol") << "Today" << "calendar" << true << true;
        QTest::newRow("title alone") << "Today" << QString() << true << false;
        QTest::newRow("symbol without title shows nothing") << QString() << "calendar" << false << false;
        QTest::newRow("neither") << QString() << QString() << false << false;
    }
    void cardHeaders()
    {
        QFETCH(QString, title);
        QFETCH(QString, image);
        QFETCH(bool, hasHeader);
        QFETCH(bool, hasSymbol);
        auto *content = new QLabel(QStringLiteral("content"));
        NotchCard card(title.isNull() ? std::nullopt : std::optional(title),
                       image.isNull() ? std::nullopt : std::optional(image), content);
        card.resize(300, card.sizeHint().height());
        card.show();
        QCOMPARE(card.header() != nullptr, hasHeader);
        QCOMPARE(card.findChild<SymbolView *>() != nullptr, hasSymbol);
        // Padding 12 on every side; the header 8 above the content; content at the leading edge.
        QCOMPARE(content->x(), 12);
        QCOMPARE(card.height() - content->geometry().bottom() - 1, 12);
        if (hasHeader) {
            QCOMPARE(card.header()->y(), 12);
            QCOMPARE(content->y() - card.header()->geometry().bottom() - 1, 8);
            auto *label = card.header()->findChild<QLabel *>(QStringLiteral("title"));
            QCOMPARE(label->text(), title);
            QCOMPARE(label->font().weight(), QFont::DemiBold);
            QCOMPARE(label->palette().color(QPalette::WindowText), NotchColor::secondary);
            // No gap before a title that stands alone.
            QCOMPARE(label->x(), hasSymbol ? 13 + 4 : 0);
        } else {
            QCOMPARE(content->y(), 12);
        }
    }

    void cardFillAndBorder()
    {
        NotchCard card(QStringLiteral("Notes"), std::nullopt, new QWidget);
        card.resize(200, 80);
        // Fill: white at 0.08 on black; the corner outside the radius stays black.
        QVERIFY(std::abs(onBlack(card, {100, 70}).red() - qRound(255 * 0.08)) <= 2);
        QCOMPARE(onBlack(card, {0, 0}), QColor(Qt::black));
        // The 1-point border inside the edge adds white at 0.06 over the fill.
        const int edge = onBlack(card, {100, 0}).red();
        QVERIFY2(edge > qRound(255 * 0.08) && edge <= qRound(255 * 0.14) + 2, qPrintable(QString::number(edge)));
    }

    // Clocks keep their width while their digits change, in the faces the clocks use, and an
    // aligned line ends where its box says.
    void tabularTextKeepsItsWidth_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::newRow("wing 13 semibold") << NotchFont::system(13, QFont::DemiBold);
        QTest::newRow("progress 10 medium") << NotchFont::system(10, QFont::Medium);
        QTest::newRow("page 68 light") << NotchFont::system(68, QFont::Light);
    }
    void tabularTextKeepsItsWidth()
    {
        QFETCH(QFont, font);
        const qreal ones = TabularText::width(font, QStringLiteral("11:11"));
        for (const char *text : {"00:00", "48:59", "88:88"})
            QCOMPARE(TabularText::width(font, QLatin1String(text)), ones);
        QVERIFY(TabularText::width(font, QStringLiteral("-11:11")) > ones);
        // Every digit fits its cell: the cells are at least as wide as the natural text.
        const QFontMetricsF fm(font);
        QVERIFY(ones >= fm.horizontalAdvance(QStringLiteral("00:00")) - 0.01);

        QImage img(400, 120, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        {
            QPainter p(&img);
            p.setPen(Qt::white);
            TabularText::draw(p, font, QRectF(10, 0, 380, 120), Qt::AlignRight, QStringLiteral("1:05"));
        }
        int right = -1, left = img.width();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (qGray(img.pixel(x, y)) > 60) {
                    right = std::max(right, x);
                    left = std::min(left, x);
                }
        QVERIFY2(right > 390 - fm.averageCharWidth() && right <= 390, qPrintable(QString::number(right)));
        QVERIFY(left >= 390 - TabularText::width(font, QStringLiteral("1:05")) - 1);
    }

    // Offscreen renderings to look at by eye: NUVEK_DESIGN_SHOTS=<folder> writes one PNG per
    // component on the notch's black.
    void renderShots()
    {
        const QString dir = qEnvironmentVariable("NUVEK_DESIGN_SHOTS");
        if (dir.isEmpty())
            QSKIP("set NUVEK_DESIGN_SHOTS to a folder to write the renderings");
        QDir().mkpath(dir);
        const auto shoot = [&](QWidget &w, const QString &name) {
            w.setAttribute(Qt::WA_StyledBackground, true);
            w.setStyleSheet(QString());
            QImage img(w.size() * 2, QImage::Format_ARGB32_Premultiplied);
            img.setDevicePixelRatio(2);
            img.fill(Qt::black);
            w.render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
            QVERIFY(img.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
        };
        QWidget strip;
        strip.resize(260, 40);
        auto *a = new IconButton(QStringLiteral("calendar"), QStringLiteral("Calendar"), true, nullptr, &strip);
        auto *b = new IconButton(QStringLiteral("timer"), QStringLiteral("Timer"), false, nullptr, &strip);
        auto *c = new IconButton(QStringLiteral("music.note"), QStringLiteral("Music"), false, nullptr, &strip);
        auto *d = new IconButton(QStringLiteral("gearshape"), QStringLiteral("Settings"), false, nullptr, &strip);
        a->move(6, 6);
        b->move(38, 6);
        c->move(70, 6);
        d->move(102, 6);
        shoot(strip, QStringLiteral("icon-buttons"));

        QWidget pills;
        pills.resize(300, 44);
        auto *p1 = new PillButton(QStringLiteral("Work"), false, std::nullopt, nullptr, &pills);
        auto *p2 = new PillButton(QStringLiteral("Break"), true, std::nullopt, nullptr, &pills);
        auto *p3 = new PillButton(QStringLiteral("Join"), false, QColor(48, 209, 88), nullptr, &pills);
        p1->resize(p1->sizeHint());
        p2->resize(p2->sizeHint());
        p3->resize(p3->sizeHint());
        p1->move(8, 8);
        p2->move(p1->geometry().right() + 9, 8);
        p3->move(p2->geometry().right() + 9, 8);
        shoot(pills, QStringLiteral("pill-buttons"));

        QWidget rings;
        rings.resize(200, 56);
        const QList<double> values{0, 0.25, 0.6, 1.0};
        for (int i = 0; i < values.size(); ++i) {
            auto *r = new ProgressRing(values[i], 4, NotchColor::accent, &rings);
            r->setGeometry(8 + 48 * i, 8, 40, 40);
        }
        shoot(rings, QStringLiteral("progress-rings"));

        NotchTextField field(QStringLiteral("Add a to-do"), nullptr);
        field.resize(240, field.sizeHint().height());
        shoot(field, QStringLiteral("text-field"));

        auto *body = new QLabel(QStringLiteral("Stand-up at 10:00 with the team"));
        body->setFont(NotchFont::body());
        QPalette pal = body->palette();
        pal.setColor(QPalette::WindowText, NotchColor::primary);
        body->setPalette(pal);
        NotchCard card(QStringLiteral("Today"), QStringLiteral("calendar"), body);
        card.resize(300, card.sizeHint().height());
        shoot(card, QStringLiteral("notch-card"));
    }
};

QTEST_MAIN(ComponentsTest)
#include "ComponentsTest.moc"
