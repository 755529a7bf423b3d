#include "DesignSystem/NotchEnvironment.h"
#include "DesignSystem/NotchPreferences.h"
#include "NotchShell/NotchContent.h"
#include "ScratchpadFeature/ScratchpadModel.h"
#include "ScratchpadFeature/ScratchpadSection.h"
#include "ScratchpadFeature/ScratchpadStore.h"
#include "Support/FakeSecretStore.h"
#include "Support/ManualClock.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class SectionTest : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    ManualClock m_clock;
    FakeSecretStore m_secrets;
    std::unique_ptr<ScratchpadModel> m_model;
    int m_pulls = 0;

    void edit(bool empty)
    {
        m_model->markEdited(empty, [this] {
            ++m_pulls;
            return std::optional(QList<ScratchBlock>{});
        });
    }

private Q_SLOTS:
    void init()
    {
        QDir(m_dir.path()).removeRecursively();
        m_pulls = 0;
        m_model = std::make_unique<ScratchpadModel>(ScratchpadModel::Dependencies{m_clock, m_secrets, m_dir.filePath("Nuvek"), "s"});
    }
    void cleanup() { m_model.reset(); }

    void placeholderFollowsTheDocument()
    {
        ScratchpadSection section(*m_model, {});
        section.resize(648, 400);
        QCOMPARE(section.height(), 336);
        QTRY_VERIFY(section.editor()->isEnabled()); // once the file has been read
        QCOMPARE(section.placeholder()->text(), QString("Write…"));
        QVERIFY(!section.placeholder()->isHidden());
        QVERIFY(section.placeholder()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(section.savingOffNote()->isHidden());
        edit(false);
        QVERIFY(section.placeholder()->isHidden());
        edit(true);
        QVERIFY(!section.placeholder()->isHidden());
    }

    // Collapsing the panel or paging away saves at once; showing the page saves nothing.
    void goingOutOfSightSaves_data()
    {
        QTest::addColumn<bool>("collapse");
        QTest::newRow("collapse") << true;
        QTest::newRow("page away") << false;
    }
    void goingOutOfSightSaves()
    {
        QFETCH(bool, collapse);
        QWidget panel;
        auto *section = new ScratchpadSection(*m_model, {}, &panel);
        QTRY_VERIFY(m_model->isLoaded());
        NotchEnvironment::setPageIsCurrent(&panel, true);
        NotchEnvironment::setIsExpanded(&panel, true);
        edit(false);
        QCOMPARE(m_pulls, 0); // opening saved nothing
        if (collapse)
            NotchEnvironment::setIsExpanded(&panel, false);
        else
            NotchEnvironment::setPageIsCurrent(&panel, false);
        QCOMPARE(m_pulls, 1);
        QVERIFY(!m_model->isDirty());
        m_clock.advance(1);
        QCOMPARE(m_pulls, 1); // the autosave it replaced does not run
        Q_UNUSED(section);
    }

    void linkFieldKeepsTheCurrentPageOpen()
    {
        QWidget panel;
        auto *section = new ScratchpadSection(*m_model, {}, &panel);
        NotchEnvironment::setIsExpanded(&panel, true);
        QCOMPARE(NotchPreferences::gather(&panel).keepsOpen, false);
        section->setLinkOpen(true);
        QCOMPARE(NotchPreferences::gather(&panel).keepsOpen, true);
        QCOMPARE(NotchPreferences::gather(&panel).ownsEscape, true);
        NotchEnvironment::setPageIsCurrent(&panel, false);
        QCOMPARE(NotchPreferences::gather(&panel).keepsOpen, false);
        QCOMPARE(NotchPreferences::gather(&panel).ownsEscape, false);
    }

    void savingOffIsShown()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath("Nuvek")));
        QFile file(m_dir.filePath("Nuvek/scratchpad.nuvek"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("unreadable");
        file.close();
        m_secrets.items[{"s", "key"}] = ScratchSeal::randomKey();
        m_model = std::make_unique<ScratchpadModel>(ScratchpadModel::Dependencies{m_clock, m_secrets, m_dir.filePath("Nuvek"), "s"});
        ScratchpadSection section(*m_model, {});
        section.resize(648, 336);
        QTRY_VERIFY(m_model->isLoaded());
        QVERIFY(!section.savingOffNote()->isHidden());
        QVERIFY(section.savingOffNote()->geometry().bottom() < 336);
        QVERIFY(section.editor()->geometry().bottom() < section.savingOffNote()->geometry().top());
    }

    void sectionItem()
    {
        const NotchSectionItem item = scratchpadSectionItem(*m_model, {});
        QCOMPARE(item.id, QString("scratchpad"));
        QCOMPARE(item.systemImage, QString("lucide-notes"));
        QCOMPARE(item.title, QString("Scratchpad"));
        QCOMPARE(item.width(), 648.0);
        QVERIFY(item.isTrailing);
        std::unique_ptr<QWidget> page(item.content());
        QVERIFY(qobject_cast<ScratchpadSection *>(page.get()));
    }
};

QTEST_MAIN(SectionTest)
#include "SectionTest.moc"
