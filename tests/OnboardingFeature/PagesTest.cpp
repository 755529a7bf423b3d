#include "DesignSystem/PillButton.h"
#include "OnboardingFeature/ReadyPage.h"
#include "OnboardingFeature/WelcomePage.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

// A wing of a given ideal size; `fixedWidth` makes it refuse to be narrower.
class SampleWing : public QWidget
{
public:
    SampleWing(QSize hint, bool fixedWidth)
        : m_hint(hint)
    {
        if (fixedWidth)
            setMinimumWidth(hint.width());
    }
    QSize sizeHint() const override { return m_hint; }

private:
    QSize m_hint;
};

WingFactory wingOf(QSize hint, bool fixedWidth = false)
{
    return [hint, fixedWidth] { return new SampleWing(hint, fixedWidth); };
}

// The part of a wing that can be seen in its preview: the wing cut by its place.
QRect visibleIn(const WingPreview *preview, const QWidget *wing)
{
    const QWidget *place = wing->parentWidget();
    return QRect(wing->mapTo(preview, QPoint(0, 0)), wing->size()) & place->geometry();
}

} // namespace

class PagesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void welcomeButtonRunsActionOnEveryClick()
    {
        int runs = 0;
        WelcomePage page([&runs] { ++runs; });
        page.resize(380, page.sizeHint().height());
        page.show();
        QCOMPARE(page.button()->title(), QStringLiteral("Get Started"));
        QVERIFY(page.button()->isSelected());
        for (int i = 1; i <= 3; ++i) {
            QTest::mouseClick(page.button(), Qt::LeftButton);
            QCOMPARE(runs, i);
        }
        QVERIFY(page.button()->isVisible());
    }

    void readyWithoutWingsShowsOnlyItsText()
    {
        ReadyPage page({});
        page.show();
        QCOMPARE(page.previewRow(), nullptr);
        const QList<QLabel *> labels = page.findChildren<QLabel *>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QStringLiteral("Click the notch to open it"));
        // 24 above and 32 below the line, nothing else.
        QCOMPARE(page.sizeHint().height(), 24 + labels.first()->sizeHint().height() + 32);
    }

    void threePreviewsMakeA640Row()
    {
        const QList<WingPair> wings(3, WingPair{wingOf({20, 16}), wingOf({40, 16})});
        ReadyPage page(wings);
        page.resize(740, page.sizeHint().height());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(page.previews().size(), 3);
        QCOMPARE(page.previewRow()->width(), 640);
        for (int i = 0; i < 3; ++i) {
            const WingPreview *preview = page.previews().at(i);
            QCOMPARE(preview->size(), QSize(200, 32));
            QCOMPARE(preview->x(), i * 220);
        }
        // The row stands centred in the page.
        const QRect row = page.previewRow()->geometry();
        QCOMPARE(row.left(), (740 - 640) / 2);
    }

    // Whatever the wings ask for, the preview stays 200 × 32 with at least 80 free between them.
    void previewKeepsItsSizeAndGap_data()
    {
        QTest::addColumn<QSize>("leading");
        QTest::addColumn<QSize>("trailing");
        QTest::addColumn<bool>("fixedWidth");
        QTest::addColumn<int>("leadingWidth");
        QTest::addColumn<int>("trailingWidth");
        QTest::newRow("small wings keep their size") << QSize(20, 16) << QSize(40, 16) << false << 20 << 40;
        QTest::newRow("two wide wings share the room") << QSize(150, 16) << QSize(150, 16) << false << 48 << 48;
        QTest::newRow("a wide wing gives way to a small one") << QSize(20, 16) << QSize(170, 16) << false << 20 << 76;
        QTest::newRow("a wing that cannot shrink is cut") << QSize(150, 16) << QSize(20, 16) << true << 76 << 20;
        QTest::newRow("a tall wing is cut to the preview") << QSize(30, 50) << QSize(30, 10) << false << 30 << 30;
    }
    void previewKeepsItsSizeAndGap()
    {
        QFETCH(QSize, leading);
        QFETCH(QSize, trailing);
        QFETCH(bool, fixedWidth);
        QFETCH(int, leadingWidth);
        QFETCH(int, trailingWidth);
        WingPreview preview(WingPair{wingOf(leading, fixedWidth), wingOf(trailing, fixedWidth)});
        preview.show();
        QCOMPARE(preview.size(), QSize(200, 32));
        const QRect lead = visibleIn(&preview, preview.leading());
        const QRect trail = visibleIn(&preview, preview.trailing());
        QCOMPARE(lead.left(), 12);
        QCOMPARE(trail.right(), 200 - 12 - 1);
        QCOMPARE(lead.width(), leadingWidth);
        QCOMPARE(trail.width(), trailingWidth);
        QVERIFY(trail.left() - (lead.right() + 1) >= 80);
        QVERIFY(QRect(0, 0, 200, 32).contains(lead) && QRect(0, 0, 200, 32).contains(trail));
        // Both wings centred vertically.
        QCOMPARE(lead.center().y(), 15);
    }

    // A factory may give no wing, and a wing may hide itself; the preview keeps its shape.
    void missingOrHiddenWingsLeaveTheirPlaceEmpty()
    {
        WingPreview preview(WingPair{WingFactory(), [] {
                                         auto *w = new SampleWing({30, 16}, false);
                                         w->hide();
                                         return w;
                                     }});
        preview.show();
        QCOMPARE(preview.leading(), nullptr);
        QVERIFY(preview.trailing()->isHidden());
        QCOMPARE(preview.size(), QSize(200, 32));
    }
};

QTEST_MAIN(PagesTest)
#include "PagesTest.moc"
