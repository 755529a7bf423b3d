// The notch's views driven like a user, offscreen: outline placement, press handling, the alert
// card, the wings, change handlers, page preferences, page heights, the footer and the bar.
#include "DesignSystem/IconButton.h"
#include "DesignSystem/NotchEnvironment.h"
#include "DesignSystem/NotchPreferences.h"
#include "NotchShell/ExpandedCard.h"
#include "NotchShell/NotchPanel.h"
#include "NotchShell/NotchRootView.h"
#include "NotchShell/SectionBar.h"
#include "NotchTestRig.h"
#include "Support/ManualFrameTicker.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

Q_DECLARE_METATYPE(ScreenStyle)

namespace {
// A page of a fixed height.
class FixedPage : public QWidget
{
public:
    explicit FixedPage(int h)
        : m_h(h)
    {
    }
    QSize sizeHint() const override { return QSize(100, m_h); }
    int m_h;
};

// Content that wraps like text: the narrower it is laid out, the taller it gets.
class FlowPage : public QWidget
{
public:
    static int heightAt(int width) { return 60000 / std::max(1, width); }
    QSize sizeHint() const override { return QSize(200, heightAt(200)); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return heightAt(width); }
};

struct ViewRig : NotchTestRig
{
    ManualFrameTicker ticker;
    std::unique_ptr<NotchController> c;
    QHash<QString, QWidget *> pages;
    std::function<QWidget *(const QString &)> pageFactory = [this](const QString &id) {
        auto *w = new FixedPage(id == u"tall" ? 600 : 120);
        pages.insert(id, w);
        return w;
    };
    NotchViewFactory alert, leading, trailing, footer;

    void build(ScreenStyle style, NotchDisplay d = display(), bool settleNow = true)
    {
        auto s = services();
        s.makeSurface = NotchPanel::factory(space, ticker, motion);
        NotchContent content = state.content(pageFactory);
        content.alert = alert;
        content.closedLeading = leading;
        content.closedTrailing = trailing;
        content.footer = footer;
        c = std::make_unique<NotchController>(d, style, std::move(content), preferences, s);
        if (settleNow)
            settle();
    }
    NotchPanel *panel() const { return static_cast<NotchPanel *>(c->surface()); }
    NotchRootView *root() const { return panel()->rootView(); }
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            ticker.advance(2);
        }
        QCoreApplication::processEvents();
    }
    void changed()
    {
        c->notifyContentChanged();
        QCoreApplication::processEvents();
    }
};
} // namespace

class NotchRootViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void islandFloatsUntilExpanded();
    void pressFeedbackAndOpening();
    void alertCard();
    void hiddenStyleShowsOnlyTheTrailingWing();
    void activityChangeSwapsTheWings();
    void pagesReportPreferencesCurrentOrNot();
    void visibleSectionsChangeEndsASwipe();
    void pagesAreMeasuredAndCut();
    void fixedHeightPagesKeepTheirHeight();
    void pageEnvironment();
    void pageContentKeepsItsDistanceFromTheCard_data();
    void pageContentKeepsItsDistanceFromTheCard();
    void pageDeletedByItsFeatureIsGone();
    void fullScreenAtStartHidesTheWings_data();
    void fullScreenAtStartHidesTheWings();
    void footerFadesWithItsHeight();
    void reducedMotionCrossFadesPagesInPlace();
    void sectionBarKeepsClearOfTheNotch();
    void quiescentAfterCollapse();
};

void NotchRootViewTest::islandFloatsUntilExpanded()
{
    ViewRig rig;
    rig.state.sections = {{QStringLiteral("a")}};
    rig.build(ScreenStyle::island);
    QCOMPARE(rig.root()->drawnRect(), QRectF(407.5, 6, 185, 32));
    QCOMPARE(rig.root()->outline().boundingRect(), rig.root()->drawnRect());
    rig.c->open(false, false);
    rig.settle();
    QCOMPARE(rig.root()->drawnRect().top(), 0.0);
    QCOMPARE(rig.root()->drawnRect().size(), rig.c->size());

    ViewRig drawn;
    drawn.build(ScreenStyle::fakeNotch);
    QCOMPARE(drawn.root()->drawnRect(), QRectF(403.5, 0, 193, 32));
}

void NotchRootViewTest::pressFeedbackAndOpening()
{
    ViewRig rig;
    rig.state.sections = {{QStringLiteral("a")}};
    rig.build(ScreenStyle::fakeNotch);
    const QPoint notch = rig.c->notchFrame().center().toPoint();
    rig.moveTo(*rig.c, notch);
    QTest::mousePress(rig.root(), Qt::LeftButton, {}, notch);
    QVERIFY(rig.c->isPressed());
    QCOMPARE(rig.c->size(), QSizeF(211, 34));
    QTest::mouseRelease(rig.root(), Qt::LeftButton, {}, notch);
    QCOMPARE(rig.c->phase(), NotchPhase::expanded);

    // While expanded the recogniser is off.
    QTest::mouseClick(rig.root(), Qt::LeftButton, {}, rig.c->notchFrame().center().toPoint());
    QCOMPARE(rig.c->phase(), NotchPhase::expanded);
    QVERIFY(!rig.c->isPressed());

    // A click while still closed opens without press feedback.
    rig.c->collapse();
    rig.cursor = QPoint(-100, -100);
    rig.settle();
    bool pressed = false;
    QObject::connect(rig.c.get(), &NotchController::changed, [&] { pressed |= rig.c->isPressed(); });
    QTest::mouseClick(rig.root(), Qt::LeftButton, {}, rig.c->notchFrame().center().toPoint());
    QCOMPARE(rig.c->phase(), NotchPhase::expanded);
    QVERIFY(!pressed);
}

void NotchRootViewTest::alertCard()
{
    ViewRig rig;
    QPointer<QLabel> alert;
    rig.alert = [&] { return alert = new QLabel(QStringLiteral("Alert")); };
    rig.build(ScreenStyle::island);
    QVERIFY(rig.root()->alertLayer()->isHidden());

    rig.state.alertSize = QSizeF(300, 50);
    rig.changed();
    QCOMPARE(rig.c->motion(), NotchMotion::alertIn);
    rig.settle();
    QVERIFY(rig.root()->alertLayer()->isVisible());
    QCOMPARE(rig.root()->alertLayer()->size(), QSize(300, 50));
    QCOMPARE(rig.root()->drawnRect().size(), QSizeF(300, 82));
    // An island with an alert is a rounded card, not a capsule.
    QVERIFY(rig.root()->outline().contains(QPointF(rig.root()->drawnRect().left() + 12, 6 + 41)));

    // A click on the wing area does nothing; a click on the card opens.
    const QPoint onCard = rig.root()->alertLayer()->mapTo(rig.root(), QPoint(150, 25));
    QTest::mouseClick(rig.root()->alertLayer(), Qt::LeftButton, {}, QPoint(150, 25));
    QCOMPARE(rig.c->phase(), NotchPhase::expanded);
    Q_UNUSED(onCard);
    rig.c->collapse();
    rig.settle();

    // Alert size back to zero while the view is still there: it fades out at its last size.
    rig.state.alertSize = QSizeF(0, 0);
    rig.changed();
    rig.ticker.advance(0.05);
    QVERIFY(rig.root()->alertLayer()->isVisible());
    QCOMPARE(rig.root()->alertLayer()->size(), QSize(300, 50));
    rig.settle();
    QVERIFY(rig.root()->alertLayer()->isHidden());

    // Once the alert view hides itself the layer is gone at once.
    rig.state.alertSize = QSizeF(300, 50);
    rig.changed();
    rig.settle();
    QVERIFY(rig.root()->alertLayer()->isVisible());
    alert->hide();
    rig.settle();
    QVERIFY(rig.root()->alertLayer()->isHidden());
}

void NotchRootViewTest::hiddenStyleShowsOnlyTheTrailingWing()
{
    ViewRig rig;
    QPointer<QLabel> leading, trailing;
    rig.leading = [&] { return leading = new QLabel(QStringLiteral("L")); };
    rig.trailing = [&] { return trailing = new QLabel(QStringLiteral("T")); };
    rig.state.wingWidth = 30;
    rig.build(ScreenStyle::hidden);
    QVERIFY(rig.root()->fillColor().alphaF() < 0.01); // the idle strip is invisible
    QVERIFY(rig.root()->closedLayer()->isHidden());

    rig.state.activity = true;
    rig.changed();
    rig.settle();
    QCOMPARE(rig.root()->fillColor().alphaF(), 1.0);
    QCOMPARE(rig.root()->drawnRect().size(), QSizeF(80, 24));
    QVERIFY(rig.root()->closedLayer()->isVisible());
    QVERIFY(leading->geometry().isEmpty());
    QCOMPARE(trailing->geometry().right() + 1, rig.root()->closedLayer()->width());
}

void NotchRootViewTest::activityChangeSwapsTheWings()
{
    ViewRig rig;
    QPointer<QLabel> leading;
    rig.leading = [&] { return leading = new QLabel(QStringLiteral("one")); };
    rig.state.activity = true;
    rig.state.activityID = QStringLiteral("timer");
    rig.state.wingWidth = 40;
    rig.build(ScreenStyle::fakeNotch);
    QVERIFY(!rig.c->isSwappingWings()); // the first value starts nothing

    leading->setText(QStringLiteral("two")); // only the view changes
    rig.changed();
    QVERIFY(!rig.c->isSwappingWings());

    rig.state.activityID = QStringLiteral("music");
    rig.changed();
    QVERIFY(rig.c->isSwappingWings());
    rig.ticker.advance(0.2);
    QVERIFY(rig.root()->closedLayer()->isHidden() || rig.root()->closedLayer()->graphicsEffect());
    rig.clock.advance(0.25);
    QVERIFY(!rig.c->isSwappingWings());
    rig.settle();
    QVERIFY(rig.root()->closedLayer()->isVisible());
    QCOMPARE(rig.root()->drawnRect().size(), QSizeF(273, 32));
}

void NotchRootViewTest::pagesReportPreferencesCurrentOrNot()
{
    ViewRig rig;
    rig.state.sections = {{QStringLiteral("a")}, {QStringLiteral("b")}};
    rig.build(ScreenStyle::fakeNotch);
    rig.c->open(false, false);
    rig.settle();
    QVERIFY(!rig.c->keepsOpen());
    NotchPreferences::setKeepsOpen(rig.pages.value(QStringLiteral("b")), true); // not the current page
    NotchPreferences::setOwnsEscape(rig.pages.value(QStringLiteral("a")), true);
    rig.settle();
    QVERIFY(rig.c->keepsOpen());
    QVERIFY(rig.c->ownsEscape());
    NotchPreferences::setKeepsOpen(rig.pages.value(QStringLiteral("b")), false);
    rig.settle();
    QVERIFY(!rig.c->keepsOpen());
}

void NotchRootViewTest::visibleSectionsChangeEndsASwipe()
{
    ViewRig rig;
    rig.state.sections = {{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c"), 400, true, true}};
    rig.build(ScreenStyle::fakeNotch);
    rig.c->open(false, false);
    rig.settle();
    NotchScroll s;
    s.precise = true;
    s.began = true;
    s.dx = -40;
    s.timestamp = 1;
    QVERIFY(rig.c->handleScroll(s));
    QVERIFY(rig.c->dragOffset() != 0);
    rig.state.sections[2].visible = false;
    rig.changed();
    QCOMPARE(rig.c->dragOffset(), 0.0);
    QCOMPARE(rig.c->swipeIsHorizontal(), std::optional<bool>(false));
    s.began = false;
    s.timestamp = 1.05;
    QVERIFY(!rig.c->handleScroll(s)); // the rest of the gesture does not page
    QVERIFY(!rig.root()->card()->page(QStringLiteral("c")));
}

void NotchRootViewTest::pagesAreMeasuredAndCut()
{
    ViewRig rig;
    rig.state.sections = {{QStringLiteral("short")}, {QStringLiteral("tall")}};
    rig.build(ScreenStyle::fakeNotch);
    QCOMPARE(rig.c->pageHeights().value(QStringLiteral("short")), 120.0);
    QCOMPARE(rig.c->pageHeights().value(QStringLiteral("tall")), 600.0); // measured while not current
    rig.c->select(QStringLiteral("tall"));
    rig.c->open(false, false);
    rig.settle();
    QCOMPARE(rig.c->size().height(), 460.0);
    ExpandedCard *card = rig.root()->card();
    QCOMPARE(card->pageArea()->height(), 460 - 32);
    QCOMPARE(card->page(QStringLiteral("tall"))->height(), 600); // not squeezed, cut by the area
    QVERIFY(card->isVisible());
}

void NotchRootViewTest::fixedHeightPagesKeepTheirHeight()
{
    // A page given a fixed height is that high, whether it has no size hint at all or its
    // content asks for less.
    ViewRig rig;
    rig.pageFactory = [&rig](const QString &id) {
        QWidget *w = id == u"hinted" ? new FixedPage(120) : new QWidget;
        w->setFixedHeight(336);
        rig.pages.insert(id, w);
        return w;
    };
    rig.state.sections = {{QStringLiteral("plain")}, {QStringLiteral("hinted")}};
    rig.build(ScreenStyle::fakeNotch);
    QCOMPARE(rig.c->pageHeights().value(QStringLiteral("plain")), 336.0);
    QCOMPARE(rig.c->pageHeights().value(QStringLiteral("hinted")), 336.0);
}

void NotchRootViewTest::pageEnvironment()
{
    ViewRig rig;
    rig.state.sections = {{QStringLiteral("a")}, {QStringLiteral("b")}, {QStringLiteral("c")},
                          {QStringLiteral("d"), 400, true, true}};
    rig.build(ScreenStyle::fakeNotch);
    rig.c->open(false, false);
    rig.settle();
    QVERIFY(NotchEnvironment::isExpanded(rig.pages.value(QStringLiteral("a"))));
    // Dark scheme whatever the desktop's palette.
    QCOMPARE(rig.pages.value(QStringLiteral("a"))->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(rig.pages.value(QStringLiteral("a"))->palette().color(QPalette::Window), QColor(Qt::black));
    QVERIFY(NotchEnvironment::pageIsCurrent(rig.pages.value(QStringLiteral("a"))));
    QVERIFY(!NotchEnvironment::pageIsCurrent(rig.pages.value(QStringLiteral("b"))));
    QCOMPARE(NotchEnvironment::pageInset(rig.pages.value(QStringLiteral("b"))), 32.0);
    QCOMPARE(NotchEnvironment::topBand(rig.pages.value(QStringLiteral("b"))), 32.0);
    rig.c->selectAnimated(QStringLiteral("b"), true);
    rig.settle();
    QVERIFY(NotchEnvironment::pageIsCurrent(rig.pages.value(QStringLiteral("b"))));
    QVERIFY(!NotchEnvironment::pageIsCurrent(rig.pages.value(QStringLiteral("a"))));
    // The current page sits in the middle of the card.
    QWidget *b = rig.root()->card()->page(QStringLiteral("b"));
    QCOMPARE(QRectF(b->geometry()).center().x(), rig.root()->card()->pageArea()->width() / 2.0);
    rig.c->collapse();
    rig.settle();
    QVERIFY(!NotchEnvironment::isExpanded(rig.pages.value(QStringLiteral("a"))));
}

void NotchRootViewTest::pageContentKeepsItsDistanceFromTheCard_data()
{
    QTest::addColumn<int>("leading");  // sections in the bar's leading group
    QTest::addColumn<int>("trailing"); // and in its trailing group
    QTest::addColumn<int>("inset");    // how far the card reaches beyond a page on each side
    QTest::newRow("two sections") << 1 << 1 << 0;
    QTest::newRow("three icons in a group") << 3 << 1 << 32;
    QTest::newRow("four icons in a group") << 4 << 0 << 64;
}

// Page "s0" wraps its content in ContentInsets and marks it as a swipe zone; page "s1" is a
// plain page with a layout. Whatever width the section bar gives the card, inset content ends
// 22.5 points (23 pixels) from the card's edges, a plain page keeps its section's width, and
// each is measured at the width it is laid out at.
void NotchRootViewTest::pageContentKeepsItsDistanceFromTheCard()
{
    QFETCH(int, leading);
    QFETCH(int, trailing);
    QFETCH(int, inset);
    ViewRig rig;
    for (int i = 0; i < leading + trailing; ++i)
        rig.state.sections.append({QStringLiteral("s%1").arg(i), 400, true, i >= leading});
    QHash<QString, FlowPage *> flows;
    rig.pageFactory = [&flows](const QString &id) -> QWidget * {
        auto *flow = new FlowPage;
        flows.insert(id, flow);
        if (id == u"s0") {
            NotchPreferences::setSwipeZone(flow, true);
            return new ContentInsets(flow);
        }
        auto *page = new QWidget;
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(flow);
        return page;
    };
    rig.build(ScreenStyle::fakeNotch);
    rig.c->open(false, false);
    rig.settle();

    ExpandedCard *card = rig.root()->card();
    QCOMPARE(card->width(), 400 + 2 * inset);
    const QRect content(flows[QStringLiteral("s0")]->mapTo(card, QPoint(0, 0)), flows[QStringLiteral("s0")]->size());
    QCOMPARE(content.left(), 23);
    QCOMPARE(card->width() - (content.right() + 1), 23);
    QCOMPARE(rig.c->pageHeights().value(QStringLiteral("s0")), qreal(FlowPage::heightAt(card->width() - 46)));
    QCOMPARE(content.height(), FlowPage::heightAt(card->width() - 46));
    // The swipe zone is where the content is drawn, in panel coordinates.
    const qreal cardLeft = (NotchController::panelWidth - rig.c->expandedWidth()) / 2;
    QCOMPARE(rig.c->swipeZones(),
             (QList<QRectF>{QRectF(cardLeft + 23, rig.c->topBand(), card->width() - 46, content.height())}));
    QCOMPARE(card->mapTo(rig.root(), QPoint(0, 0)).x(), int(cardLeft));

    FlowPage *plain = flows[QStringLiteral("s1")];
    QWidget *plainHost = card->page(QStringLiteral("s1"));
    QCOMPARE(plain->mapTo(plainHost, QPoint(0, 0)).x(), inset);
    QCOMPARE(plain->width(), 400);
    QCOMPARE(rig.c->pageHeights().value(QStringLiteral("s1")), qreal(FlowPage::heightAt(400)));
}

void NotchRootViewTest::pageDeletedByItsFeatureIsGone()
{
    ViewRig rig;
    rig.state.sections = {{QStringLiteral("a")}, {QStringLiteral("b")}};
    rig.build(ScreenStyle::fakeNotch);
    rig.c->open(false, false);
    rig.settle();
    QCOMPARE(rig.c->size().height(), 32.0 + 120);
    QPointer<QWidget> page = rig.pages.take(QStringLiteral("a"));
    page->deleteLater();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // as the event loop does
    rig.settle();
    QVERIFY(page.isNull());
    // The shell notices by itself: the current page is empty, the notch keeps only its band.
    QCOMPARE(rig.c->pageHeights().value(QStringLiteral("a")), 0.0);
    QCOMPARE(rig.c->size().height(), 32.0);
    // Renders, paging and closing pass over the gone page.
    rig.changed();
    rig.c->selectAnimated(QStringLiteral("b"), true);
    rig.settle();
    QCOMPARE(rig.c->size().height(), 32.0 + 120);
    rig.c->selectAnimated(QStringLiteral("a"), true);
    rig.settle();
    QCOMPARE(rig.c->size().height(), 32.0);
    rig.c->collapse();
    rig.settle();
    QCOMPARE(rig.root()->card()->pageIDs(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

void NotchRootViewTest::fullScreenAtStartHidesTheWings_data()
{
    QTest::addColumn<ScreenStyle>("style");
    QTest::newRow("real notch") << ScreenStyle::realNotch;
    QTest::newRow("drawn notch") << ScreenStyle::fakeNotch;
    QTest::newRow("island") << ScreenStyle::island;
    QTest::newRow("hidden") << ScreenStyle::hidden;
}

// A display that is already full screen when its panel is made is drawn as full screen from
// the first frame on: the closed notch without its wings. (No sections: nothing else changes
// afterwards that would make the view look again.)
void NotchRootViewTest::fullScreenAtStartHidesTheWings()
{
    QFETCH(ScreenStyle, style);
    ViewRig rig;
    rig.state.activity = true;
    rig.state.wingWidth = 60;
    rig.leading = [] { return new QLabel(QStringLiteral("L")); };
    rig.trailing = [] { return new QLabel(QStringLiteral("T")); };
    rig.space.setFullScreen({NotchTestRig::display().frame});
    rig.build(style, NotchTestRig::display(), false);
    QVERIFY(rig.c->isFullScreen());
    QVERIFY(!rig.c->showWings());
    QCOMPARE(rig.root()->drawnRect(), rig.c->notchFrame());
    QVERIFY(!rig.root()->closedLayer()->isVisible());
    rig.settle();
    QCOMPARE(rig.root()->drawnRect(), rig.c->notchFrame());
    QVERIFY(!rig.root()->closedLayer()->isVisible());
    // Hovering shows them.
    rig.moveTo(*rig.c, rig.c->notchFrame().center());
    rig.settle();
    QCOMPARE(rig.root()->drawnRect(), rig.c->notchFrame());
    QVERIFY(rig.root()->closedLayer()->isVisible());
}

void NotchRootViewTest::footerFadesWithItsHeight()
{
    ViewRig rig;
    rig.state.sections = {{QStringLiteral("a")}};
    int made = 0;
    rig.footer = [&made] {
        ++made;
        return new QLabel(QStringLiteral("footer"));
    };
    rig.build(ScreenStyle::fakeNotch);
    rig.c->open(false, false);
    rig.settle();
    // Without a height the footer is not made at all (its view would measure its text).
    QCOMPARE(made, 0);
    QVERIFY(!rig.root()->card()->footer());
    rig.state.footerHeight = 30;
    rig.changed();
    rig.settle();
    QWidget *footer = rig.root()->card()->footer();
    QVERIFY(footer);
    QVERIFY(footer->isVisible());
    QCOMPARE(footer->height(), 30);
    QCOMPARE(rig.c->size().height(), 32.0 + 120 + 30);
    // Back to 0 it fades out (transparent and not clickable), and is made only once.
    rig.state.footerHeight = 0;
    rig.changed();
    rig.settle();
    QVERIFY(footer->isHidden());
    rig.state.footerHeight = 30;
    rig.changed();
    rig.settle();
    QVERIFY(footer->isVisible());
    QCOMPARE(made, 1);
}

void NotchRootViewTest::reducedMotionCrossFadesPagesInPlace()
{
    ViewRig rig;
    rig.motion.setReduceMotion(true);
    rig.state.sections = {{QStringLiteral("a")}, {QStringLiteral("b"), 300}};
    rig.build(ScreenStyle::fakeNotch);
    rig.c->open(false, false);
    rig.settle();
    ExpandedCard *card = rig.root()->card();
    QWidget *a = card->page(QStringLiteral("a"));
    QWidget *b = card->page(QStringLiteral("b"));
    QVERIFY(a->isVisible());
    QVERIFY(b->isHidden());
    rig.c->selectAnimated(QStringLiteral("b"), true);
    QCoreApplication::processEvents();
    rig.ticker.advance(0.1); // halfway through the 0.2 s curve: both show, partly transparent
    QVERIFY(a->isVisible() && a->graphicsEffect());
    QVERIFY(b->isVisible() && b->graphicsEffect());
    rig.settle();
    QVERIFY(a->isHidden());
    QVERIFY(b->isVisible() && !b->graphicsEffect());
    // In place: each page is centred in the area, not moved along a strip.
    QCOMPARE(QRectF(b->geometry()).center().x(), card->pageArea()->width() / 2.0);
    QCOMPARE(QRectF(a->geometry()).center().x(), card->pageArea()->width() / 2.0);
}

void NotchRootViewTest::sectionBarKeepsClearOfTheNotch()
{
    ViewRig rig;
    rig.state.sections = {{QStringLiteral("a"), 300}, {QStringLiteral("b"), 300}, {QStringLiteral("c"), 300, true, true}};
    NotchDisplay d = NotchTestRig::display(QRect(0, 0, 1400, 900));
    d.topInset = 32;
    d.auxiliaryTopLeftWidth = 600;
    d.auxiliaryTopRightWidth = 600; // a 200-wide camera housing
    rig.build(ScreenStyle::realNotch, d);
    rig.c->open(false, false);
    rig.settle();
    SectionBar *bar = rig.root()->card()->sectionBar();
    QVERIFY(bar->isVisible());
    const int leadingEnd = bar->button(QStringLiteral("b"))->geometry().right() + 1;
    QVERIFY(bar->button(QStringLiteral("c"))->geometry().left() >= leadingEnd + 200);
    QCOMPARE(bar->button(QStringLiteral("a"))->geometry().left(), 14);
    // A click selects and remembers.
    QTest::mouseClick(bar->button(QStringLiteral("c")), Qt::LeftButton, {}, QPoint(14, 14));
    QCOMPARE(rig.c->selectedSectionID(), QStringLiteral("c"));
    QCOMPARE(rig.defaults.stringForKey(QString::fromLatin1(NotchController::lastSectionKey)), QStringLiteral("c"));
    rig.settle();
    QVERIFY(bar->button(QStringLiteral("c"))->isSelected());
}

void NotchRootViewTest::quiescentAfterCollapse()
{
    ViewRig rig;
    rig.state.sections = {{QStringLiteral("a")}, {QStringLiteral("b")}};
    rig.build(ScreenStyle::fakeNotch);
    rig.clickOpen(*rig.c);
    QCoreApplication::processEvents();
    rig.ticker.advance(0.1);
    QVERIFY(rig.ticker.framesRunning());
    rig.c->collapse();
    rig.settle();
    QVERIFY(!rig.root()->isAnimating());
    QVERIFY(!rig.ticker.framesRunning());
    QCOMPARE(rig.clock.pending(), 0);
    for (QTimer *t : rig.panel()->findChildren<QTimer *>())
        QVERIFY(!t->isActive());
}

QTEST_MAIN(NotchRootViewTest)
#include "NotchRootViewTest.moc"
