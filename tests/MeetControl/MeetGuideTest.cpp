// The guide card driven like a user: its buttons through the steps, the access step, the
// checking and done pages, the growth with a problem; and its pictures (saved as images when
// NUVEK_SHOTS_DIR is set).
#include "MeetControl/MeetGuidePanel.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

namespace {

struct Card
{
    GuideStep guide;
    int allows = 0;
    int checks = 0;
    int closes = 0;
    QList<QSize> sizes;
    std::unique_ptr<MeetGuidePanel> panel;

    explicit Card(bool askAccess, MeetBrowser browser = MeetBrowser::chrome)
        : guide(askAccess)
    {
        MeetGuide::Actions actions{[this] { ++closes; }, [this] { ++allows; }, [this] { ++checks; },
                                   [this](QSize s) { sizes << s; }, {}};
        panel = std::make_unique<MeetGuidePanel>(GuideBrowser{browser, MeetBrowsers::bridgeKind(browser, true)}, guide, QStringLiteral("/usr/share/nuvek/browser-extension"), actions);
    }
    MeetGuide &card() { return *panel->card(); }
};

void shoot(QWidget &w, const QString &name)
{
    const QString dir = qEnvironmentVariable("NUVEK_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QImage image(w.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(90, 90, 96)); // a desktop behind the panel
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}

class MeetGuideTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stepsWithoutTheAccessStep();
    void accessStepAsksByItself();
    void checkingAndDone();
    void problemGrowsTheCardDownwards();
    void keysAndClose();
    void pictures_data();
    void pictures();
    void docksBesideTheBrowserWindow_data();
    void docksBesideTheBrowserWindow();
    void keepsItsSideForTheSameWindow();
};

void MeetGuideTest::stepsWithoutTheAccessStep()
{
    Card c(false);
    QStringList titles;
    for (int i = 0; i < 3; ++i) {
        titles << c.card().primaryTitle();
        if (i < 2)
            c.card().pressPrimary();
    }
    QCOMPARE(titles, (QStringList{"Next", "Next", "Check"}));
    QCOMPARE(c.guide.value(), 2);
    c.card().pressPrimary();
    QCOMPARE(c.checks, 1);
    QCOMPARE(c.guide.value(), 2);
    c.card().pressBack();
    c.card().pressBack();
    c.card().pressBack(); // no Back on the first step
    QCOMPARE(c.guide.value(), 0);
    QCOMPARE(c.allows, 0);
}

void MeetGuideTest::accessStepAsksByItself()
{
    Card c(true);
    c.guide.setValue(3);
    QCOMPARE(c.allows, 1);
    QCOMPARE(c.card().primaryTitle(), QStringLiteral("Check"));
    c.guide.setValue(3); // staying on the step does not ask again
    QCOMPARE(c.allows, 1);
    c.card().pressBack();
    c.card().pressPrimary();
    QCOMPARE(c.allows, 2);
}

void MeetGuideTest::checkingAndDone()
{
    Card c(false);
    c.guide.setValue(2);
    c.guide.setPhase(GuideStep::Phase::checking);
    c.card().pressPrimary();
    c.card().pressBack();
    QCOMPARE(c.checks, 0);
    QCOMPARE(c.guide.value(), 2);
    c.guide.setPhase(GuideStep::Phase::done);
    QCOMPARE(c.card().primaryTitle(), QStringLiteral("Done"));
    c.card().pressPrimary();
    QCOMPARE(c.closes, 1);
}

void MeetGuideTest::problemGrowsTheCardDownwards()
{
    Card c(false);
    c.panel->move(100, 50);
    const QSize before = c.panel->size();
    c.guide.setProblem(QStringLiteral("A problem long enough to need a line of its own below the instruction, and then some more words."));
    QVERIFY(!c.sizes.isEmpty());
    QVERIFY(c.panel->height() > before.height());
    QCOMPARE(c.panel->width(), MeetGuide::cardWidth);
    QCOMPARE(c.panel->pos(), QPoint(100, 50));
}

void MeetGuideTest::keysAndClose()
{
    Card c(false);
    QTest::keyClick(&c.card(), Qt::Key_Return);
    QCOMPARE(c.guide.value(), 1);
    QTest::keyClick(&c.card(), Qt::Key_Escape);
    QCOMPARE(c.closes, 1);
    // The close button, by a click at its place (top right of the card).
    QTest::mouseClick(&c.card(), Qt::LeftButton, {}, QPoint(MeetGuide::cardWidth - 22 - 14, 22 + 14));
    QCOMPARE(c.closes, 2);
}

void MeetGuideTest::pictures_data()
{
    QTest::addColumn<int>("browser");
    QTest::addColumn<bool>("askAccess");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("phase");
    QTest::addColumn<QString>("problem");
    const int steps = int(GuideStep::Phase::steps);
    QTest::newRow("guide-chrome-step1-open-extensions") << int(MeetBrowser::chrome) << true << 0 << steps << QString();
    QTest::newRow("guide-chrome-step2-developer-mode") << int(MeetBrowser::chrome) << true << 1 << steps << QString();
    QTest::newRow("guide-chrome-step3-load-unpacked") << int(MeetBrowser::chrome) << true << 2 << steps << QString();
    QTest::newRow("guide-chrome-step4-switched-on") << int(MeetBrowser::chrome) << true << 3 << steps << QString();
    QTest::newRow("guide-edge-step1") << int(MeetBrowser::edge) << false << 0 << steps << QString();
    QTest::newRow("guide-brave-step3-problem") << int(MeetBrowser::brave) << false << 2 << steps
                                              << MeetSetup::stillOffText({MeetBrowser::brave, BrowserKind::brave});
    QTest::newRow("guide-checking") << int(MeetBrowser::chrome) << false << 2 << int(GuideStep::Phase::checking) << QString();
    QTest::newRow("guide-done") << int(MeetBrowser::chrome) << false << 2 << int(GuideStep::Phase::done) << QString();
}

void MeetGuideTest::pictures()
{
    QFETCH(int, browser);
    QFETCH(bool, askAccess);
    QFETCH(int, value);
    QFETCH(int, phase);
    QFETCH(QString, problem);
    Card c(askAccess, MeetBrowser(browser));
    c.guide.setValue(value);
    c.guide.setPhase(GuideStep::Phase(phase));
    if (!problem.isEmpty())
        c.guide.setProblem(problem);
    // Every page draws something in its picture box (not the empty fill alone).
    QImage image(c.panel->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    c.panel->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    QSet<QRgb> colours;
    for (int y = 130; y < 300 && y < image.height(); y += 3)
        for (int x = 30; x < 430; x += 3)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() > 3, "the picture box is empty");
    shoot(*c.panel, QString::fromLatin1(QTest::currentDataTag()));
}

void MeetGuideTest::docksBesideTheBrowserWindow_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QPoint>("expected");
    const QRect screen(0, 0, 1920, 1080);
    Q_UNUSED(screen)
    QTest::newRow("room on the right") << QRect(100, 200, 800, 600) << QPoint(912, 200);
    QTest::newRow("no room: left") << QRect(1000, 100, 900, 700) << QPoint(1000 - 12 - 460, 100);
    QTest::newRow("no room either side: the screen's left edge") << QRect(300, 50, 1600, 900) << QPoint(0, 50);
}

void MeetGuideTest::docksBesideTheBrowserWindow()
{
    QFETCH(QRect, window);
    QFETCH(QPoint, expected);
    Card c(false);
    const QRect screen(0, 0, 1920, 1080);
    c.panel->placeHome(screen);
    QCOMPARE(c.panel->home(), QPoint(960 - 230, 8));
    c.panel->dockBeside({1, window}, screen);
    QCOMPARE(c.panel->pos(), expected);
    // A window that moved by a few points does not drag the panel along.
    c.panel->dockBeside({1, window.translated(0, 3)}, screen);
    QCOMPARE(c.panel->pos(), expected);
}

// The side is chosen once per window: the window settling where the panel would no longer fit on
// its right keeps the panel there rather than throwing it over the window. Another window, or the
// same one after the panel went home, is judged afresh.
void MeetGuideTest::keepsItsSideForTheSameWindow()
{
    Card c(false);
    const QRect screen(0, 0, 1500, 900);
    c.panel->placeHome(screen);
    c.panel->dockBeside({7, QRect(300, 150, 700, 500)}, screen);
    QCOMPARE(c.panel->pos(), QPoint(1012, 150));
    c.panel->dockBeside({7, QRect(350, 152, 700, 500)}, screen);
    QCOMPARE(c.panel->pos(), QPoint(1062, 152));

    c.panel->dockBeside({8, QRect(700, 100, 700, 500)}, screen);
    QCOMPARE(c.panel->pos(), QPoint(700 - 12 - 460, 100));
    c.panel->returnHome();
    QCOMPARE(c.panel->pos(), c.panel->home());
    c.panel->dockBeside({7, QRect(350, 152, 700, 500)}, screen);
    QCOMPARE(c.panel->pos(), QPoint(0, 152));
}

QTEST_MAIN(MeetGuideTest)
#include "MeetGuideTest.moc"
