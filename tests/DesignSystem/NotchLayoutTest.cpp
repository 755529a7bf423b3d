#include "DesignSystem/NotchEnvironment.h"
#include "DesignSystem/NotchPreferences.h"
#include "DesignSystem/NotchShape.h"
#include "DesignSystem/SpringAnimator.h"
#include "DesignSystem/Tokens.h"
#include "Support/ManualFrameTicker.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The path as text, one element per entry: "M x,y", "L x,y", "Q cx,cy x,y".
QStringList describe(const QPainterPath &path)
{
    QStringList out;
    const auto pt = [](const QPainterPath::Element &e) { return QStringLiteral("%1,%2").arg(e.x).arg(e.y); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            out << QStringLiteral("M ") + pt(e);
            break;
        case QPainterPath::LineToElement:
            out << QStringLiteral("L ") + pt(e);
            break;
        case QPainterPath::CurveToElement: {
            // Qt stores a quadratic as the equivalent cubic; recover the quadratic control point.
            const QPointF start = path.elementAt(i - 1);
            const QPointF c1 = path.elementAt(i);
            const QPointF end = path.elementAt(i + 2);
            const QPointF q = (3 * c1 - start) / 2;
            out << QStringLiteral("Q %1,%2 %3,%4").arg(q.x()).arg(q.y()).arg(end.x()).arg(end.y());
            i += 2;
            break;
        }
        default:
            break;
        }
    }
    return out;
}

} // namespace

class NotchLayoutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shapeOutline_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<qreal>("top");
        QTest::addColumn<qreal>("bottom");
        QTest::addColumn<QStringList>("outline");
        QTest::newRow("closed notch 193 x 32, radii 4 and 8")
            << QRectF(0, 0, 193, 32) << 4.0 << 8.0
            << QStringList{"M 0,0", "Q 4,0 4,4", "L 4,24", "Q 4,32 12,32", "L 181,32", "Q 189,32 189,24", "L 189,4",
                           "Q 189,0 193,0", "L 0,0"};
        // Qt drops curves of no length, which leaves the plain rectangle.
        QTest::newRow("plain rectangle") << QRectF(0, 0, 100, 40) << 0.0 << 0.0
                                         << QStringList{"M 0,0", "L 0,40", "L 100,40", "L 100,0", "L 0,0"};
        QTest::newRow("no flares: sides straight down from the top corners")
            << QRectF(0, 0, 100, 40) << 0.0 << 10.0
            << QStringList{"M 0,0", "L 0,30", "Q 0,40 10,40", "L 90,40", "Q 100,40 100,30", "L 100,0", "L 0,0"};
        QTest::newRow("bottom radius limited to half the height")
            << QRectF(0, 0, 200, 40) << 15.0 << 30.0
            << QStringList{"M 0,0", "Q 15,0 15,15", "L 15,20", "Q 15,40 35,40", "L 165,40", "Q 185,40 185,20",
                           "L 185,15", "Q 185,0 200,0", "L 0,0"};
        QTest::newRow("offset rectangle") << QRectF(10, 6, 50, 20) << 2.0 << 4.0
                                          << QStringList{"M 10,6", "Q 12,6 12,8", "L 12,22", "Q 12,26 16,26", "L 54,26",
                                                         "Q 58,26 58,22", "L 58,8", "Q 58,6 60,6", "L 10,6"};
    }
    void shapeOutline()
    {
        QFETCH(QRectF, rect);
        QFETCH(qreal, top);
        QFETCH(qreal, bottom);
        QFETCH(QStringList, outline);
        QCOMPARE(describe(NotchShape{top, bottom}.path(rect)), outline);
    }

    void shapeFillsItsBody()
    {
        const QPainterPath p = NotchShape{15, 30}.path(QRectF(0, 0, 410, 200));
        QVERIFY(p.contains(QPointF(205, 100)));
        QVERIFY(p.contains(QPointF(1, 0.01)));  // the flare leaves the top edge at the corner
        QVERIFY(!p.contains(QPointF(1, 0.2)));
        QVERIFY(!p.contains(QPointF(5, 100)));  // beside the body, under the flare
        QVERIFY(!p.contains(QPointF(17, 198))); // the rounded lower corner
    }

    // Both radii ride one animation from the closed to the expanded outline.
    void radiiAnimateTogether()
    {
        ManualFrameTicker ticker;
        SpringAnimator radii(ticker, {NotchRadius::closedTop, NotchRadius::closedBottom});
        radii.animateTo({15, 30}, NotchMotion::collapse);
        ticker.advance(0.1);
        const double top = radii.value(0);
        const double bottom = radii.value(1);
        QVERIFY(top > 4 && top < 15);
        // One curve for both: each has covered the same fraction of its way.
        QVERIFY(std::abs((top - 4) / 11 - (bottom - 8) / 22) < 1e-9);
        ticker.advance(3);
        QCOMPARE((NotchShape{radii.value(0), radii.value(1)}), (NotchShape{15, 30}));
    }

    void combiningRules_data()
    {
        QTest::addColumn<QList<bool>>("pages");
        QTest::addColumn<bool>("combined");
        QTest::newRow("no page") << QList<bool>{} << false;
        QTest::newRow("all false") << QList<bool>{false, false, false} << false;
        QTest::newRow("one of five") << QList<bool>{false, false, true, false, false} << true;
        QTest::newRow("first") << QList<bool>{true, false} << true;
    }
    void combiningRules()
    {
        QFETCH(QList<bool>, pages);
        QFETCH(bool, combined);
        bool keeps = NotchKeepsOpen::defaultValue;
        int asked = 0;
        for (bool v : pages)
            NotchKeepsOpen::reduce(keeps, [&] {
                ++asked;
                return v;
            });
        QCOMPARE(keeps, combined);
        // Once true, the remaining values are not asked for.
        const int firstTrue = int(pages.indexOf(true));
        QCOMPARE(asked, firstTrue < 0 ? int(pages.size()) : firstTrue + 1);

        bool owns = NotchOwnsEscape::defaultValue;
        for (bool v : pages)
            NotchOwnsEscape::reduce(owns, [v] { return v; });
        QCOMPARE(owns, combined);
    }

    void swipeZonesConcatenate()
    {
        QList<QRectF> zones = NotchSwipeZones::defaultValue();
        QVERIFY(zones.isEmpty());
        NotchSwipeZones::reduce(zones, [] { return QList<QRectF>{QRectF(1, 2, 3, 4)}; });
        NotchSwipeZones::reduce(zones, [] { return QList<QRectF>{}; });
        NotchSwipeZones::reduce(zones, [] { return QList<QRectF>{QRectF(5, 6, 7, 8)}; });
        QCOMPARE(zones, (QList<QRectF>{QRectF(1, 2, 3, 4), QRectF(5, 6, 7, 8)}));
    }

    // Pages report upwards to the root whether or not they are current or shown.
    void rootGathersFromEveryPage()
    {
        QWidget root;
        root.setGeometry(0, 0, 1000, 460);
        QList<NotchPagePreferences> reports;
        auto *watcher = new NotchPreferenceRoot(&root, [&](const NotchPagePreferences &p) { reports << p; });

        QList<QWidget *> pages;
        for (int i = 0; i < 5; ++i) {
            auto *page = new QWidget(&root);
            page->setGeometry(100 * i, 40, 100, 200);
            pages << page;
        }
        pages[4]->hide(); // an off-screen page still counts
        NotchPreferences::setKeepsOpen(pages[4], true);
        auto *chart = new QWidget(pages[1]);
        chart->setGeometry(10, 20, 60, 30);
        NotchPreferences::setSwipeZone(chart, true);
        auto *other = new QWidget(pages[3]);
        other->setGeometry(0, 0, 50, 50);
        NotchPreferences::setSwipeZone(other, true);
        root.show();
        QVERIFY(reports.isEmpty()); // gathered on the next turn, once
        QCoreApplication::processEvents();
        QCOMPARE(reports.size(), 1);
        QCOMPARE(reports.last().keepsOpen, true);
        QCOMPARE(reports.last().ownsEscape, false);
        QCOMPARE(reports.last().swipeZones, (QList<QRectF>{QRectF(110, 60, 60, 30), QRectF(300, 40, 50, 50)}));

        // A zone that moves is reported where it is now.
        chart->move(20, 20);
        QCoreApplication::processEvents();
        QCOMPARE(reports.last().swipeZones.first(), QRectF(120, 60, 60, 30));

        // Withdrawing and destroying take the values out; setting an equal value reports nothing.
        const auto before = reports.size();
        NotchPreferences::setKeepsOpen(pages[4], true);
        QCoreApplication::processEvents();
        QCOMPARE(reports.size(), before);
        NotchPreferences::setKeepsOpen(pages[4], false);
        delete other;
        QCoreApplication::processEvents();
        QCOMPARE(reports.last(), (NotchPagePreferences{false, false, {QRectF(120, 60, 60, 30)}}));

        // A page with values set before it joins the tree is seen once it joins.
        auto *newcomer = new QWidget;
        NotchPreferences::setOwnsEscape(newcomer, true);
        newcomer->setParent(&root);
        QCoreApplication::processEvents();
        QCOMPARE(reports.last().ownsEscape, true);
        QCOMPARE(watcher->current(), reports.last());
        QCOMPARE(watcher->gather(), reports.last());
    }

    void environmentDefaultsOutsideTheNotch()
    {
        QWidget loose;
        QCOMPARE(NotchEnvironment::isExpanded(&loose), false);
        QCOMPARE(NotchEnvironment::pageIsCurrent(&loose), true);
        QCOMPARE(NotchEnvironment::pageInset(&loose), 0.0);
        QCOMPARE(NotchEnvironment::topBand(&loose), 0.0);
        QCOMPARE(NotchEnvironment::contentInsetPadding(&loose), 22.5);
    }

    // Values set on the card reach every widget inside it; the nearest setting wins; a change
    // is announced to the widgets that read it.
    void environmentFlowsDown()
    {
        QWidget card;
        auto *page = new QWidget(&card);
        auto *deep = new QLabel(page);
        int changes = 0;
        NotchEnvironment::onChange(deep, [&] { ++changes; });

        NotchEnvironment::setIsExpanded(&card, true);
        NotchEnvironment::setPageIsCurrent(page, false);
        NotchEnvironment::setPageInset(page, 32);
        NotchEnvironment::setTopBand(page, 38);
        QCOMPARE(NotchEnvironment::isExpanded(deep), true);
        QCOMPARE(NotchEnvironment::pageIsCurrent(deep), false);
        QCOMPARE(NotchEnvironment::pageIsCurrent(&card), true);
        QCOMPARE(NotchEnvironment::topBand(deep), 38.0);
        QCOMPARE(changes, 4);
        NotchEnvironment::setTopBand(page, 38); // unchanged: no announcement
        QCOMPARE(changes, 4);

        // Moving to a page outside the card: back to the defaults, and told so.
        QWidget elsewhere;
        deep->setParent(&elsewhere);
        QCOMPARE(changes, 5);
        QCOMPARE(NotchEnvironment::isExpanded(deep), false);
    }

    void contentInsets_data()
    {
        QTest::addColumn<qreal>("inset");
        QTest::addColumn<qreal>("padding");
        QTest::addColumn<int>("pixels");
        // Whole pixels, rounded half up: with the whole-pixel insets of the card the content
        // ends 23 pixels from the card's edges in every row.
        QTest::newRow("no extra icons") << 0.0 << 22.5 << 23;
        QTest::newRow("one extra icon") << 32.0 << -9.5 << -9;
        QTest::newRow("two extra icons") << 64.0 << -41.5 << -41;
    }
    void contentInsets()
    {
        QFETCH(qreal, inset);
        QFETCH(qreal, padding);
        QFETCH(int, pixels);
        QWidget page;
        page.resize(300, 100);
        auto *content = new QWidget;
        auto *insets = new ContentInsets(content, &page);
        page.show();
        NotchEnvironment::setPageInset(&page, inset);
        QCOMPARE(insets->padding(), padding);
        insets->setGeometry(0, 0, 300, 100);
        QCOMPARE(content->geometry(), QRect(pixels, 0, 300 - 2 * pixels, 100));

        // As a page's widget that spans the card: the card beyond the page is its contents
        // margins, and the padding counts from there.
        const int card = 300 + 2 * int(inset);
        insets->setGeometry(0, 0, card, 100);
        insets->setContentsMargins(int(inset), 0, int(inset), 0);
        QCOMPARE(content->geometry(), QRect(23, 0, card - 46, 100));
        auto *flow = new QLabel(QStringLiteral("words that wrap ").repeated(40));
        flow->setWordWrap(true);
        ContentInsets wrapped(flow);
        wrapped.setContentsMargins(int(inset), 0, int(inset), 0);
        NotchEnvironment::setPageInset(&wrapped, inset);
        QVERIFY(wrapped.hasHeightForWidth());
        QCOMPARE(wrapped.heightForWidth(card), flow->heightForWidth(card - 46));

        // A change of the inset moves the content at once.
        insets->setContentsMargins(0, 0, 0, 0);
        NotchEnvironment::setPageInset(&page, 0);
        QCOMPARE(content->geometry(), QRect(23, 0, card - 46, 100));
    }
};

QTEST_MAIN(NotchLayoutTest)
#include "NotchLayoutTest.moc"
