// The screen-time card as a user drives it: the chart's pointer and keys (through the window,
// as the window system delivers them), its accessible columns, and the refresh schedule.
// Europe/Berlin, US English; "now" is Wednesday 16 December 2026, 10:30.
#include "HomeFeature/AppList.h"
#include "HomeFeature/ScreenTimeChart.h"
#include "HomeFeature/ScreenTimeHeader.h"
#include "HomeFeature/ScreenTimeView.h"
#include "ScreenTimeFixture.h"

#include "DesignSystem/NotchEnvironment.h"
#include "DesignSystem/NotchPreferences.h"
#include "DesignSystem/ViewMotion.h"
#include "Support/ManualFrameTicker.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QTest>

#include "Support/Screenshot.h"

namespace {
const QDate today(2026, 12, 16);
const QLocale us(QLocale::English, QLocale::UnitedStates);
QDateTime at(int hour, int minute = 0)
{
    return ScreenTimeFixture::local(today, hour, minute);
}
} // namespace

// A notch stand-in: an expanded root holding the section, shown in its own window.
struct Card
{
    explicit Card(ScreenTimeFixture &f)
    {
        NotchEnvironment::setIsExpanded(&root, true);
        section = new ScreenTimeSection(*f.source, us, &root);
        section->setGeometry(0, 0, 740, ScreenTimeSection::height);
        root.resize(740, ScreenTimeSection::height);
        root.show();
        if (!QTest::qWaitForWindowExposed(&root))
            qFatal("window not exposed");
    }
    ScreenTimeView &view() { return *section->card(); }
    ScreenTimeModel &model() { return section->card()->model(); }
    ScreenTimeChart &chart() { return *section->card()->chart(); }
    QWindow *window() { return root.windowHandle(); }

    // A point of column i, `above` points over the top of its bar (negative: inside the bar).
    QPoint point(int i, double above = -1)
    {
        const QRectF c = chart().columnRect(i);
        const double barTop = ScreenTimeModel::chartHeight - std::max(2.0, model().barHeight(model().totals()[i]));
        const QPointF local(c.center().x(), std::clamp(barTop - above, 0.0, ScreenTimeModel::chartHeight - 1));
        return chart().mapTo(&root, local.toPoint());
    }
    void click(int i, Qt::KeyboardModifiers mods = {}, double above = -1)
    {
        QTest::mouseClick(window(), Qt::LeftButton, mods, point(i, above));
    }
    void drag(int from, int to)
    {
        QTest::mousePress(window(), Qt::LeftButton, {}, point(from));
        for (int i = from; i != to; i += from < to ? 1 : -1)
            QTest::mouseMove(window(), point(i));
        QTest::mouseMove(window(), point(to));
        keptOpenDuringDrag = NotchPreferences::gather(&root).keepsOpen;
        QTest::mouseRelease(window(), Qt::LeftButton, {}, point(to));
    }

    QWidget root;
    ScreenTimeSection *section;
    bool keptOpenDuringDrag = false;
};

class ScreenTimeViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dragPinsUpToPresent_data();
    void dragPinsUpToPresent();
    void shiftClickPinsRangeFromAnchor();
    void clickHeight_data();
    void clickHeight();
    void slowClicksPinAndUnpin();
    void doubleClickOpensDayOfWeek();
    void doubleClickPinsDominantSession();
    void keys();
    void accessibleColumns();
    void refreshSchedule();
    void headerAndList();
    void scopeChangesAnimate_data();
    void scopeChangesAnimate();
};

void ScreenTimeViewTest::dragPinsUpToPresent_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("lo");
    QTest::addColumn<int>("hi");
    QTest::newRow("into the future") << 9 << 15 << 9 << 10;
    QTest::newRow("backwards") << 8 << 2 << 2 << 8;
    QTest::newRow("out and back") << 4 << 4 << 4 << 4;
    QTest::newRow("future only") << 13 << 15 << 10 << 10;
}

void ScreenTimeViewTest::dragPinsUpToPresent()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, lo);
    QFETCH(int, hi);
    ScreenTimeFixture f(at(10, 30));
    for (int h = 0; h <= 10; ++h)
        f.add(at(h), at(h, 20));
    Card card(f);
    if (from == to) { // leave the column and come back
        QTest::mousePress(card.window(), Qt::LeftButton, {}, card.point(from));
        QTest::mouseMove(card.window(), card.point(from + 2));
        QTest::mouseMove(card.window(), card.point(from));
        QTest::mouseRelease(card.window(), Qt::LeftButton, {}, card.point(from));
    } else {
        card.drag(from, to);
        QVERIFY(card.keptOpenDuringDrag);
    }
    QCOMPARE(card.model().pinned(), std::optional<Scope>(ScopeColumns{lo, hi}));
    QVERIFY(!card.model().drag());
    QVERIFY(!NotchPreferences::gather(&card.root).keepsOpen);
}

void ScreenTimeViewTest::shiftClickPinsRangeFromAnchor()
{
    ScreenTimeFixture f(at(10, 30));
    for (int h = 0; h <= 6; ++h)
        f.add(at(h), at(h, 20));
    Card card(f);
    card.click(2);
    QCOMPARE(card.model().pinned(), std::optional<Scope>(ScopeColumns{2, 2}));
    card.click(5, Qt::ShiftModifier);
    QCOMPARE(card.model().pinned(), std::optional<Scope>(ScopeColumns{2, 5}));
    card.click(0, Qt::ShiftModifier);
    QCOMPARE(card.model().pinned(), std::optional<Scope>(ScopeColumns{0, 2}));
    QCOMPARE(card.model().anchor(), std::optional<int>(2));
    QCOMPARE(card.section->card()->header()->title()->text(), QStringLiteral("00:00\u201303:00"));
}

void ScreenTimeViewTest::clickHeight_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<double>("above");
    QTest::addColumn<bool>("pins");
    QTest::newRow("on the bar") << 9 << -5.0 << true;
    QTest::newRow("3 above the bar") << 9 << 3.0 << true;
    QTest::newRow("10 above the bar") << 9 << 10.0 << false;
    QTest::newRow("3 above an empty mark") << 8 << 3.0 << false; // counts as a click, but empty: no pin
}

void ScreenTimeViewTest::clickHeight()
{
    QFETCH(int, column);
    QFETCH(double, above);
    QFETCH(bool, pins);
    ScreenTimeFixture f(at(10, 30));
    f.add(at(9), at(9, 30));
    f.add(at(7), at(7, 30));
    Card card(f);
    card.click(7);
    f.clock.advance(1);
    QCOMPARE(card.model().pinned(), std::optional<Scope>(ScopeColumns{7, 7}));
    card.click(column, {}, above);
    if (pins)
        QCOMPARE(card.model().pinned(), std::optional<Scope>(ScopeColumns{column, column}));
    else if (above > 5)
        QVERIFY(!card.model().pinned()); // cleared
    else
        QCOMPARE(card.model().anchor(), std::optional<int>(column)); // a click on the column, pin kept
}

void ScreenTimeViewTest::slowClicksPinAndUnpin()
{
    ScreenTimeFixture f(at(10, 30));
    f.add(at(9), at(9, 30));
    Card card(f);
    card.click(9);
    QCOMPARE(card.model().pinned(), std::optional<Scope>(ScopeColumns{9, 9}));
    f.clock.advance(2); // slower than any double-click interval
    card.click(9);
    QVERIFY(!card.model().pinned());
}

void ScreenTimeViewTest::doubleClickOpensDayOfWeek()
{
    ScreenTimeFixture f(at(10, 30));
    const QDate monday(2026, 12, 14);
    f.add(ScreenTimeFixture::local(monday, 9), ScreenTimeFixture::local(monday, 11));
    Card card(f);
    QTest::mouseClick(card.section->card()->header()->picker()->cell(ScreenTimeTab::week), Qt::LeftButton);
    QCOMPARE(card.model().view(), ScreenTimeTab::week);
    card.click(5); // Friday, future: nothing beyond the first click
    card.click(5);
    QCOMPARE(card.model().view(), ScreenTimeTab::week);
    QTest::mouseDClick(card.window(), Qt::LeftButton, {}, card.point(1));
    QCOMPARE(card.model().view(), ScreenTimeTab::day);
    QCOMPARE(card.model().date(), ScreenTimeFixture::local(monday, 0));
    QVERIFY(!card.model().pinned());
    QCOMPARE(ScreenTime::totalSeconds(card.model().scoped()), 7200.0);
}

void ScreenTimeViewTest::doubleClickPinsDominantSession()
{
    ScreenTimeFixture f(at(9, 0));
    SessionService &sessions = f.store->sessions();
    sessions.start({});
    f.clock.advance(20 * 60);
    sessions.stop();
    sessions.start({});
    f.clock.advance(35 * 60);
    sessions.stop();
    sessions.start({}); // still running at the click
    const QList<SessionRecord> made = sessions.sessions(at(9));
    QCOMPARE(made.size(), 3);
    f.clock.advanceTo(at(10, 30));
    f.add(at(9), at(9, 20), QStringLiteral("a.A"), made[0].id);
    f.add(at(9, 20), at(9, 55), QStringLiteral("a.B"), made[1].id);
    f.add(at(9, 55), at(10, 30), QStringLiteral("a.C"), made[2].id);
    Card card(f);

    QTest::mouseDClick(card.window(), Qt::LeftButton, {}, card.point(9));
    QCOMPARE(card.model().pinned(), std::optional<Scope>(ScopeSession{made[1].start, *made[1].end}));
    QCOMPARE(card.section->card()->headline()->label()->text(), QStringLiteral("Uninterrupted"));
    QCOMPARE(card.section->card()->headline()->figure()->text(), QStringLiteral("35m"));

    f.clock.advance(2);
    QTest::mouseDClick(card.window(), Qt::LeftButton, {}, card.point(10)); // the running session
    QCOMPARE(card.model().pinned(), std::optional<Scope>(ScopeSession{made[2].start, f.clock.now()}));
    QVERIFY(ScreenTimeModel::highlightedRange(card.model().scope(), card.model().columns()) == std::pair(9, 10));
}

void ScreenTimeViewTest::keys()
{
    ScreenTimeFixture f(at(10, 30));
    f.add(ScreenTimeFixture::local(today.addDays(-5), 9), ScreenTimeFixture::local(today.addDays(-5), 10));
    f.add(at(9), at(9, 30));
    Card card(f);
    card.chart().setFocus();
    QTest::mouseMove(card.window(), card.point(8)); // an empty hour: not hovered
    QTest::keyClick(&card.chart(), Qt::Key_Return);
    QVERIFY(!card.model().pinned());
    QTest::mouseMove(card.window(), card.point(9));
    QCOMPARE(card.model().hover(), std::optional<int>(9));
    QTest::keyClick(&card.chart(), Qt::Key_Return);
    QCOMPARE(card.model().pinned(), std::optional<Scope>(ScopeColumns{9, 9}));
    QVERIFY(NotchPreferences::gather(&card.root).ownsEscape);
    QTest::keyClick(&card.chart(), Qt::Key_Escape);
    QVERIFY(!card.model().pinned() && !card.model().hover());
    QTest::keyClick(&card.chart(), Qt::Key_Right); // at present: refused
    QCOMPARE(card.model().date(), at(0));
    QTest::keyClick(&card.chart(), Qt::Key_Left);
    QCOMPARE(card.model().date(), ScreenTimeFixture::local(today.addDays(-1), 0));
}

void ScreenTimeViewTest::accessibleColumns()
{
    ScreenTimeFixture f(at(10, 30));
    const QUuid session = QUuid::createUuid();
    f.add(at(9), at(9, 30), QStringLiteral("a.b"), session);
    f.add(at(9, 30), at(9, 45));
    Card card(f);
    QAccessibleInterface *chart = QAccessible::queryAccessibleInterface(&card.chart());
    QVERIFY(chart);
    QCOMPARE(chart->childCount(), 24);
    QAccessibleInterface *column = chart->child(9);
    QCOMPARE(column->role(), QAccessible::Button);
    QCOMPARE(column->text(QAccessible::Name), QStringLiteral("09:00, 45m, 30m in sessions"));
    QCOMPARE(chart->indexOfChild(column), 9);
    QCOMPARE(chart->childAt(column->rect().center().x(), column->rect().center().y()), column);
    column->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(card.model().pinned(), std::optional<Scope>(ScopeColumns{9, 9}));
    card.model().setTab(ScreenTimeTab::week);
    QCOMPARE(chart->childCount(), 7);
    QCOMPARE(chart->child(3)->text(QAccessible::Name), QStringLiteral("Wednesday, December 16, 45m, 30m in sessions"));
}

void ScreenTimeViewTest::refreshSchedule()
{
    ScreenTimeFixture f(at(10, 30));
    Card card(f);
    QCOMPARE(card.view().scheduledRefresh(), std::optional<double>(60));
    const int asked = f.activity->asked.size();
    f.add(at(10, 30), at(10, 31));
    f.clock.advance(60);
    QCOMPARE(f.activity->asked.size(), asked + 1); // today read again on the tick
    QCOMPARE(card.model().now(), at(10, 31));
    QCOMPARE(ScreenTime::totalSeconds(card.model().scoped()), 60.0);

    card.model().setTab(ScreenTimeTab::week);
    QCOMPARE(card.view().scheduledRefresh(), std::optional<double>(60)); // the week holds today
    f.add(ScreenTimeFixture::local(today.addDays(-9), 9), ScreenTimeFixture::local(today.addDays(-9), 10));
    card.model().cache().first.reset();
    card.model().step(-1);
    QCOMPARE(card.view().scheduledRefresh(), std::optional<double>(3600));

    card.click(1);
    NotchEnvironment::setIsExpanded(&card.root, false); // collapse
    QVERIFY(!card.view().scheduledRefresh());
    QCOMPARE(f.clock.pending(), 0);
    QVERIFY(!card.model().pinned() && !card.model().anchor());
    NotchEnvironment::setIsExpanded(&card.root, true);
    QCOMPARE(card.view().scheduledRefresh(), std::optional<double>(3600));
}

void ScreenTimeViewTest::headerAndList()
{
    ScreenTimeFixture f(at(10, 30));
    f.add(at(8), at(9), QStringLiteral("org.example.Editor"));
    f.add(at(9), at(9, 30), QStringLiteral("example.org"), QUuid::createUuid());
    Card card(f);
    ScreenTimeHeader *header = card.section->card()->header();
    QCOMPARE(header->title()->text(), QStringLiteral("Wednesday, December 16"));
    QVERIFY(!header->previous()->isEnabled()); // the first day
    QVERIFY(!header->next()->isEnabled());
    QCOMPARE(header->previous()->accessibleName(), QStringLiteral("Previous day"));
    QCOMPARE(card.section->card()->headline()->figure()->text(), QStringLiteral("1h 30m"));
    const AppRows &rows = card.model().rows();
    QCOMPARE(rows.rows.size(), 2);
    const AppList::BarWidths editor = AppList::barWidths(rows.rows[0], rows.scale, 200);
    const AppList::BarWidths site = AppList::barWidths(rows.rows[1], rows.scale, 200);
    QCOMPARE(editor.activity, 200.0);
    QCOMPARE(editor.session, 0.0);
    QCOMPARE(site.activity, 100.0);
    QCOMPARE(site.session, 100.0);
    QHash<QString, QIcon> icons;
    QVERIFY(!iconFor(QStringLiteral("example.org"), icons));
    QVERIFY(!iconFor(QStringLiteral("../../etc/passwd"), icons));
    QVERIFY(icons.isEmpty());
}

void ScreenTimeViewTest::scopeChangesAnimate_data()
{
    QTest::addColumn<bool>("reduce");
    QTest::newRow("motion") << false;
    QTest::newRow("reduced motion") << true;
}

// Hovering an hour narrows the scope: the other bars dim in 0.2 s, the headline's figure rolls
// to the hour's total in 0.2 s and the list drops the rows that go in 0.15 s; all end exactly on
// the new state and leave no frames running. Reduced motion keeps the colour change and the
// figure's cross-fade but shows the list at once. A refresh that leaves the scope alone changes
// everything at once.
void ScreenTimeViewTest::scopeChangesAnimate()
{
    QFETCH(bool, reduce);
    ScreenTimeFixture f(at(10, 30));
    f.add(at(8), at(8, 50), QStringLiteral("org.example.Editor"));
    f.add(at(9), at(9, 20), QStringLiteral("example.org"));
    ManualFrameTicker ticker;
    MotionSettings settings(0.15, reduce);
    Card card(f);
    ViewMotion::setEnvironment(&card.root, &ticker, &settings);
    ScreenTimeChart &chart = card.chart();
    HeadlineFigure *figure = card.section->card()->headline()->figure();
    AppList *list = card.section->card()->appList();
    QCOMPARE(chart.highlight(9), 1.0);
    QCOMPARE(figure->text(), QStringLiteral("1h 10m"));
    QCOMPARE(list->looks().size(), 2);

    card.model().setHover(8);
    ticker.advance(0.1);
    QVERIFY(chart.highlight(9) > 0 && chart.highlight(9) < 1);
    QCOMPARE(chart.highlight(8), 1.0);
    QVERIFY(figure->progress() > 0 && figure->progress() < 1);
    QCOMPARE(figure->text(), QStringLiteral("50m"));
    const QList<AppList::RowLook> mid = list->looks();
    if (reduce) {
        QCOMPARE(mid.size(), 1);
    } else {
        QCOMPARE(mid.size(), 2); // the site's row fades out where it stood
        QCOMPARE(mid[1].row.key, QStringLiteral("example.org"));
        QVERIFY(mid[1].opacity > 0 && mid[1].opacity < 1);
        saveScreenshot(card.section, QStringLiteral("screen-time-hover-mid"), 2);
    }
    ticker.advance(0.2);
    QCOMPARE(chart.highlight(9), 0.0);
    QCOMPARE(figure->progress(), 1.0);
    QCOMPARE(list->looks().size(), 1);
    QCOMPARE(list->looks()[0].activity, 1.0);
    QVERIFY(!ticker.framesRunning());
    saveScreenshot(card.section, QStringLiteral("screen-time-hover-settled"), 2);

    // Ten minutes later the same hour has grown; the scope is the same, so nothing animates.
    f.add(at(8, 50), at(8, 55), QStringLiteral("org.example.Editor"));
    card.model().refresh(at(10, 40));
    QCOMPARE(figure->text(), QStringLiteral("55m"));
    QCOMPARE(figure->progress(), 1.0);
    QVERIFY(!ticker.framesRunning());
}

QTEST_MAIN(ScreenTimeViewTest)
#include "ScreenTimeViewTest.moc"
