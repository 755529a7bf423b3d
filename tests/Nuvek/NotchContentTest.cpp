// What the notch shows besides the pages' insides: the closed notch's precedence table against
// small models of every column, the alert slot's latch, the footer, and the section list with
// its visibility rules.
#include "Nuvek/ClosedNotchContent.h"
#include "Nuvek/NotchSections.h"
#include "Nuvek/WelcomeFlag.h"
#include "OnboardingFeature/Tour.h"
#include "OnboardingFeature/TourRow.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// The state of every model the closed notch reads; changed() after each change.
class Models : public QObject
{
    Q_OBJECT
public:
    std::optional<DictationState> dictation; // none: no controller
    std::optional<QString> device;
    bool call = false;
    bool session = false;
    bool playing = false;
    bool banner = false;
    bool meetingCurrent = false;
    bool meetingShown = false;
    bool away = false;
    bool lastAway = false;

    void set(const std::function<void(Models &)> &change)
    {
        change(*this);
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();
};

NotchViewFactory label(const QString &name)
{
    return [name] {
        auto *view = new QLabel(name);
        view->setObjectName(name);
        return view;
    };
}

WingViews wings(const QString &column)
{
    return {label(column + QStringLiteral(" leading")), label(column + QStringLiteral(" trailing"))};
}

ClosedNotchInputs inputsOver(Models &m)
{
    const ChangeObserver changes = observeSignal(&m, &Models::changed);
    ClosedNotchInputs in;
    in.dictation = {[&m] { return m.dictation; }, wings(QStringLiteral("recording")), label(QStringLiteral("dictation alert")), changes};
    in.device = {[&m] { return m.device; }, wings(QStringLiteral("device")), changes};
    in.call = {[&m] { return m.call; }, wings(QStringLiteral("call")), changes};
    in.session = {[&m] { return m.session; }, wings(QStringLiteral("timer")), changes};
    in.music = {[&m] { return m.playing; }, [&m] { return m.banner; }, wings(QStringLiteral("music")),
                label(QStringLiteral("music banner")), changes};
    in.meeting = {[&m] { return m.meetingCurrent; }, [&m] { return m.meetingShown; }, label(QStringLiteral("meeting card")), changes};
    in.awayCheck = {[&m] { return m.away; }, [&m] { return m.lastAway; }, label(QStringLiteral("away card")), changes};
    return in;
}

QList<TourStop> stops()
{
    return {{QStringLiteral("timer"), QStringLiteral("t")},
            {QStringLiteral("calendar"), QStringLiteral("c")},
            {QStringLiteral("ready"), QStringLiteral("r")}};
}

// The object name of the view a slot widget shows, or "-" for an empty slot.
QString shown(QWidget *slot)
{
    if (slot->isHidden())
        return QStringLiteral("-");
    auto *chosen = qobject_cast<ChosenView *>(slot);
    return chosen && chosen->view() ? chosen->view()->objectName() : QStringLiteral("?");
}

}

using Change = std::function<void(Models &)>;
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(MusicRuleInputs)
Q_DECLARE_METATYPE(std::optional<QString>)

class NotchContentTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void precedence_data();
    void precedence();
    void emptyColumnsAnswerAsAbsentModels();
    void slotsFollowTheModels();
    void modelsPluggedInLater();
    void meetingTakesTheSlotFromTheQuestion();
    void cardStaysWhileTheSlotShrinks();
    void footerAndKeepsOpen();

    void sectionTable();
    void onlyBuiltPagesAreListed();
    void visibility();
    void musicRule_data();
    void musicRule();
    void widgetsRule();
};

void NotchContentTest::precedence_data()
{
    QTest::addColumn<bool>("welcome");
    QTest::addColumn<Change>("change");
    QTest::addColumn<std::optional<QString>>("activity");
    QTest::addColumn<qreal>("width");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<QString>("leading");
    QTest::addColumn<QString>("trailing");
    QTest::addColumn<QString>("banner");
    QTest::addColumn<QSizeF>("grow");
    QTest::addColumn<QSizeF>("alert");

    const auto none = std::optional<QString>();
    const auto id = [](const char *s) { return std::optional<QString>(QString::fromUtf8(s)); };
    const QSizeF zero(0, 0);
    const Change everything = [](Models &m) {
        m.device = QStringLiteral("Pods");
        m.call = m.session = m.playing = m.banner = m.meetingCurrent = m.meetingShown = m.away = m.lastAway = true;
    };

    QTest::newRow("nothing") << false << Change([](Models &) {}) << none << 37.0 << false << "-" << "-" << "-" << zero << zero;
    QTest::newRow("welcome hides everything but dictation")
        << true << everything << none << 0.0 << false << "-" << "-" << "-" << zero << zero;
    QTest::newRow("the welcome hides a dictation too")
        << true << Change([](Models &m) { m.dictation = DictationListening{}; m.device = QStringLiteral("Pods"); })
        << none << 0.0 << false << "-" << "-" << "-" << zero << zero;
    QTest::newRow("dictation transcribing beats a device")
        << false << Change([](Models &m) { m.dictation = DictationTranscribing{}; m.device = QStringLiteral("Pods"); })
        << id("dictation") << 46.0 << true << "recording leading" << "recording trailing" << "-" << zero << zero;
    QTest::newRow("dictation done, not pasted")
        << false << Change([](Models &m) { m.dictation = DictationDone{QStringLiteral("hi"), false}; m.call = true; })
        << id("dictation") << 46.0 << true << "recording leading" << "recording trailing" << "-" << zero << zero;
    QTest::newRow("dictation done and pasted gives way")
        << false << Change([](Models &m) { m.dictation = DictationDone{QStringLiteral("hi"), true}; m.call = true; })
        << id("call") << 60.0 << true << "call leading" << "call trailing" << "-" << zero << zero;
    QTest::newRow("dictation idle gives way to music")
        << false << Change([](Models &m) { m.dictation = DictationIdle{}; m.playing = true; })
        << id("music") << 37.0 << true << "music leading" << "music trailing" << "music banner" << zero << zero;
    QTest::newRow("dictation without speech shows in the wings")
        << false << Change([](Models &m) { m.dictation = DictationFailed{DictationNoSpeech{}}; })
        << id("dictation") << 46.0 << true << "recording leading" << "recording trailing" << "-" << zero << zero;
    QTest::newRow("dictation without a microphone is an alert, not wings")
        << false << Change([](Models &m) { m.dictation = DictationFailed{DictationNoMicrophone{}}; m.call = true; })
        << id("call") << 60.0 << true << "call leading" << "call trailing" << "-" << zero << QSizeF(440, 56);
    QTest::newRow("dictation without accessibility is an alert, not wings")
        << false << Change([](Models &m) { m.dictation = DictationFailed{DictationNoAccessibility{}}; })
        << none << 37.0 << false << "-" << "-" << "-" << zero << QSizeF(440, 56);
    QTest::newRow("dictation error is an alert, not wings")
        << false << Change([](Models &m) { m.dictation = DictationFailed{DictationError{QStringLiteral("x")}}; m.meetingCurrent = true; })
        << none << 37.0 << false << "-" << "-" << "-" << zero << QSizeF(440, 56);
    QTest::newRow("dictation error under the welcome is nothing")
        << true << Change([](Models &m) { m.dictation = DictationFailed{DictationError{QStringLiteral("x")}}; })
        << none << 0.0 << false << "-" << "-" << "-" << zero << zero;
    QTest::newRow("device beats call, colon kept")
        << false << Change([](Models &m) { m.device = QStringLiteral("Kitchen: Speaker"); m.call = m.session = m.playing = true; })
        << id("device:Kitchen: Speaker") << 38.0 << true << "device leading" << "device trailing" << "-" << zero << zero;
    QTest::newRow("call beats session")
        << false << Change([](Models &m) { m.call = m.session = m.playing = true; })
        << id("call") << 60.0 << true << "call leading" << "call trailing" << "-" << zero << zero;
    QTest::newRow("session (running or paused) beats music")
        << false << Change([](Models &m) { m.session = m.playing = m.banner = true; })
        << id("timer") << 60.0 << true << "timer leading" << "timer trailing" << "-" << zero << zero;
    QTest::newRow("music with its banner up")
        << false << Change([](Models &m) { m.playing = m.banner = true; })
        << id("music") << 37.0 << true << "music leading" << "music trailing" << "music banner" << QSizeF(12, 42.5) << zero;
    QTest::newRow("paused music shows nothing")
        << false << Change([](Models &m) { m.banner = true; })
        << none << 37.0 << false << "-" << "-" << "-" << zero << zero;
    QTest::newRow("meeting current over an open question")
        << false << Change([](Models &m) { m.meetingCurrent = m.meetingShown = m.away = m.lastAway = true; })
        << none << 37.0 << false << "-" << "-" << "-" << zero << QSizeF(531, 98);
    QTest::newRow("open question")
        << false << Change([](Models &m) { m.away = m.lastAway = true; })
        << none << 37.0 << false << "-" << "-" << "-" << zero << QSizeF(440, 56);
}

void NotchContentTest::precedence()
{
    QFETCH(bool, welcome);
    QFETCH(Change, change);
    QFETCH(std::optional<QString>, activity);
    QFETCH(qreal, width);
    QFETCH(bool, visible);
    QFETCH(QString, leading);
    QFETCH(QString, trailing);
    QFETCH(QString, banner);
    QFETCH(QSizeF, grow);
    QFETCH(QSizeF, alert);

    Models models;
    WelcomeFlag flag(welcome);
    Tour tour(stops());
    ClosedNotchContent table(inputsOver(models), flag, tour);
    NotchContent content;
    table.fill(content);
    QWidget panel;
    QWidget *leadingSlot = content.closedLeading();
    QWidget *trailingSlot = content.closedTrailing();
    QWidget *bannerSlot = content.closedBanner();
    for (QWidget *slot : {leadingSlot, trailingSlot, bannerSlot})
        slot->setParent(&panel);
    models.set(change);

    QCOMPARE(content.activityID(), activity);
    QCOMPARE(content.wingWidth(), width);
    QCOMPARE(content.isActivityVisible(), visible);
    QCOMPARE(shown(leadingSlot), leading);
    QCOMPARE(shown(trailingSlot), trailing);
    QCOMPARE(shown(bannerSlot), banner);
    QCOMPARE(content.bannerGrow(), grow);
    QCOMPARE(content.alertSize(), alert);
    QVERIFY(!content.barAccessory && !content.bandTrailing);
}

void NotchContentTest::emptyColumnsAnswerAsAbsentModels()
{
    // The application as it stands: no column has its model yet.
    WelcomeFlag flag(false);
    Tour tour(stops());
    ClosedNotchContent table(ClosedNotchInputs{}, flag, tour);
    QCOMPARE(table.column(), ClosedNotchContent::Column::otherwise);
    QCOMPARE(table.activityID(), std::nullopt);
    QVERIFY(!table.isActivityVisible());
    QCOMPARE(table.wingWidth(), 37.0);
    QCOMPARE(table.alertCard(), ClosedNotchContent::Card::none);
    QCOMPARE(table.alertSize(), QSizeF(0, 0));
    QVERIFY(!table.leadingView());
    // A slot without a view hides itself before the shell adopts it, so the shell leaves it empty.
    std::unique_ptr<QWidget> slot(table.makeLeading());
    QVERIFY(hiddenByItself(slot.get()));
}

void NotchContentTest::slotsFollowTheModels()
{
    Models models;
    WelcomeFlag flag(false);
    Tour tour(stops());
    ClosedNotchContent table(inputsOver(models), flag, tour);
    QSignalSpy changed(&table, &ClosedNotchContent::changed);
    QWidget panel;
    auto *slot = static_cast<ChosenView *>(table.makeLeading());
    slot->setParent(&panel);

    models.set([](Models &m) { m.call = true; });
    QCOMPARE(shown(slot), QStringLiteral("call leading"));
    QPointer<QWidget> callView = slot->view();
    // A change that keeps the choice keeps the view.
    models.set([](Models &m) { m.session = true; });
    QCOMPARE(slot->view(), callView.data());
    // A device announced takes over; each device is a view of its own.
    models.set([](Models &m) { m.device = QStringLiteral("A"); });
    QCOMPARE(shown(slot), QStringLiteral("device leading"));
    QVERIFY(!callView);
    QPointer<QWidget> first = slot->view();
    models.set([](Models &m) { m.device = QStringLiteral("B"); });
    QVERIFY(!first);
    QCOMPARE(slot->key(), std::optional<QString>(QStringLiteral("device:B leading")));
    // The welcome (turned on here only to see the slot empty) clears it.
    flag.setShowing(true);
    QCOMPARE(shown(slot), QStringLiteral("-"));
    QVERIFY(changed.count() >= 5);
}

// The launch makes the table empty, builds the panels' slots on it, and plugs the models in
// once they exist: the slots pick again, and only the plugged models' changes reach the table.
void NotchContentTest::modelsPluggedInLater()
{
    WelcomeFlag flag(false);
    Tour tour(stops());
    ClosedNotchContent table(ClosedNotchInputs{}, flag, tour);
    QWidget panel;
    auto *slot = static_cast<ChosenView *>(table.makeLeading());
    slot->setParent(&panel);
    QCOMPARE(shown(slot), QStringLiteral("-"));

    Models before;
    before.session = true;
    QSignalSpy changed(&table, &ClosedNotchContent::changed);
    table.plug(inputsOver(before));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(table.column(), ClosedNotchContent::Column::session);
    QCOMPARE(shown(slot), QStringLiteral("timer leading"));

    Models after;
    after.call = true;
    table.plug(inputsOver(after));
    QCOMPARE(shown(slot), QStringLiteral("call leading"));
    changed.clear();
    before.set([](Models &m) { m.device = QStringLiteral("A"); });
    QCOMPARE(changed.count(), 0);
    after.set([](Models &m) { m.device = QStringLiteral("B"); });
    QVERIFY(changed.count() > 0);
    QCOMPARE(slot->key(), std::optional<QString>(QStringLiteral("device:B leading")));
}

void NotchContentTest::meetingTakesTheSlotFromTheQuestion()
{
    Models models;
    WelcomeFlag flag(false);
    Tour tour(stops());
    ClosedNotchContent table(inputsOver(models), flag, tour);
    QWidget panel;
    QWidget *alert = table.makeAlert();
    alert->setParent(&panel);
    using Card = ClosedNotchContent::Card;

    models.set([](Models &m) { m.away = m.lastAway = true; });
    QCOMPARE(table.alertCard(), Card::away);
    QCOMPARE(table.alertSize(), QSizeF(440, 56));
    QCOMPARE(shown(alert), QStringLiteral("away card"));

    models.set([](Models &m) { m.meetingCurrent = m.meetingShown = true; });
    QCOMPARE(table.alertCard(), Card::meeting);
    QCOMPARE(table.alertSize(), QSizeF(531, 98));
    QCOMPARE(shown(alert), QStringLiteral("meeting card"));
    QVERIFY(!table.awayCardLatched());

    // The meeting is over while the question is still open: the question returns.
    models.set([](Models &m) { m.meetingCurrent = false; });
    QCOMPARE(table.alertCard(), Card::away);
    QCOMPARE(table.alertSize(), QSizeF(440, 56));
    QCOMPARE(shown(alert), QStringLiteral("away card"));
}

void NotchContentTest::cardStaysWhileTheSlotShrinks()
{
    Models models;
    WelcomeFlag flag(false);
    Tour tour(stops());
    ClosedNotchContent table(inputsOver(models), flag, tour);
    QWidget panel;
    QWidget *alert = table.makeAlert();
    alert->setParent(&panel);
    using Card = ClosedNotchContent::Card;

    // A meeting was shown earlier; then a question comes and is answered.
    models.set([](Models &m) { m.meetingShown = true; });
    QCOMPARE(table.alertCard(), Card::meeting);
    QCOMPARE(table.alertSize(), QSizeF(0, 0));
    models.set([](Models &m) { m.away = m.lastAway = true; });
    models.set([](Models &m) { m.away = false; });
    // No size, but the away card stays in place while the slot closes, also when asked again.
    QCOMPARE(table.alertSize(), QSizeF(0, 0));
    QCOMPARE(table.alertCard(), Card::away);
    QCOMPARE(table.alertCard(), Card::away);
    QCOMPARE(shown(alert), QStringLiteral("away card"));
    // ... until a meeting becomes current.
    models.set([](Models &m) { m.meetingCurrent = true; });
    QCOMPARE(table.alertCard(), Card::meeting);
    models.set([](Models &m) { m.meetingCurrent = false; });
    QCOMPARE(table.alertCard(), Card::meeting);
    QCOMPARE(shown(alert), QStringLiteral("meeting card"));

    // A failed dictation's card comes first and leaves the latch alone.
    models.set([](Models &m) { m.away = true; });
    QVERIFY(table.awayCardLatched());
    models.set([](Models &m) { m.dictation = DictationFailed{DictationError{QStringLiteral("no")}}; m.meetingCurrent = true; });
    QCOMPARE(table.alertCard(), Card::dictation);
    QCOMPARE(shown(alert), QStringLiteral("dictation alert"));
    QVERIFY(table.awayCardLatched());
}

void NotchContentTest::footerAndKeepsOpen()
{
    WelcomeFlag flag(true);
    Tour tour(stops());
    ClosedNotchContent table(ClosedNotchInputs{}, flag, tour);
    NotchContent content;
    table.fill(content);
    // Always the tour row, even while no tour runs; then it takes no height.
    std::unique_ptr<QWidget> footer(content.footer());
    QVERIFY(qobject_cast<TourRow *>(footer.get()));
    QCOMPARE(content.footerHeight(), 0.0);
    QVERIFY(content.keepsOpen()); // the welcome is up
    flag.setShowing(false);
    QVERIFY(!content.keepsOpen());
    tour.start();
    QCOMPARE(content.footerHeight(), 48.0);
    QVERIFY(content.keepsOpen());
    tour.end();
    QCOMPARE(content.footerHeight(), 0.0);
    QVERIFY(!content.keepsOpen());
}

namespace {

SectionPages allPages()
{
    SectionPages pages;
    for (NotchViewFactory *page : {&pages.screentime, &pages.calendar, &pages.call, &pages.scratchpad, &pages.welcome,
                                   &pages.ready, &pages.music, &pages.timer, &pages.widgets})
        *page = [] { return new QWidget; };
    return pages;
}

QStringList visibleIDs(const std::vector<NotchSectionItem> &sections)
{
    QStringList ids;
    for (const NotchSectionItem &s : sections) {
        if (s.isVisible())
            ids << s.id;
    }
    return ids;
}

}

void NotchContentTest::sectionTable()
{
    WelcomeFlag flag(false);
    Tour tour(stops());
    SectionInputs inputs;
    inputs.pages = allPages();
    const std::vector<NotchSectionItem> sections = makeNotchSections(flag, tour, inputs);

    QStringList rows;
    for (const NotchSectionItem &s : sections)
        rows << QStringLiteral("%1 %2 %3 %4 %5").arg(s.id, s.systemImage, s.title).arg(s.width()).arg(s.isTrailing ? "true" : "false");
    const QStringList expected{
        QStringLiteral("screentime lucide-bars Screen Time 740 false"),
        QStringLiteral("calendar lucide-calendar Calendar 740 false"),
        QStringLiteral("call lucide-phone Call 460 false"),
        QStringLiteral("scratchpad lucide-notes Scratchpad 648 true"),
        QStringLiteral("welcome lucide-lock Welcome 380 false"),
        QStringLiteral("ready lucide-notes Ready 740 false"),
        QStringLiteral("music lucide-music Music 380 true"),
        QStringLiteral("timer lucide-timer Timer 460 true"),
        QStringLiteral("widgets lucide-grid Widgets 620 true"),
    };
    QCOMPARE(rows, expected);
    QCOMPARE(notchSectionOrder(), QStringList({"screentime", "calendar", "call", "scratchpad", "welcome", "ready",
                                               "music", "timer", "widgets"}));
}

void NotchContentTest::onlyBuiltPagesAreListed()
{
    WelcomeFlag flag(true);
    Tour tour(stops());
    SectionInputs inputs;
    inputs.pages.ready = [] { return new QWidget; };
    inputs.pages.welcome = [] { return new QWidget; };
    inputs.pages.timer = [] { return new QWidget; };
    QStringList ids;
    for (const NotchSectionItem &s : makeNotchSections(flag, tour, inputs))
        ids << s.id;
    // In the table's order, whatever order the pages were given in.
    QCOMPARE(ids, QStringList({"welcome", "ready", "timer"}));
}

void NotchContentTest::visibility()
{
    WelcomeFlag flag(true);
    Tour tour(stops());
    bool call = true;
    SectionInputs inputs;
    inputs.pages = allPages();
    inputs.callShown = [&call] { return call; };
    inputs.music = [&call] { return MusicRuleInputs{true, true, call, std::nullopt, std::nullopt}; };
    inputs.widgets = [] { return WidgetsRuleInputs{true, true, true}; };
    const std::vector<NotchSectionItem> sections = makeNotchSections(flag, tour, inputs);

    // A first run: only the welcome, even with a call, music and dictation.
    QCOMPARE(visibleIDs(sections), QStringList({"welcome"}));
    QVERIFY(hidesFeatureSections(flag, tour));
    flag.setShowing(false);
    QCOMPARE(visibleIDs(sections),
             QStringList({"screentime", "calendar", "call", "scratchpad", "music", "timer", "widgets"}));
    call = false;
    QCOMPARE(visibleIDs(sections), QStringList({"screentime", "calendar", "scratchpad", "music", "timer", "widgets"}));
    // The tour's stops before "ready" leave the feature sections; its last stop shows only "ready".
    tour.start();
    QVERIFY(!hidesFeatureSections(flag, tour));
    tour.next();
    tour.next();
    QCOMPARE(visibleIDs(sections), QStringList({"ready"}));
    call = true;
    QCOMPARE(visibleIDs(sections), QStringList({"ready"}));
    // "ready" ignores the welcome flag.
    flag.setShowing(true);
    QCOMPARE(visibleIDs(sections), QStringList({"welcome", "ready"}));
    tour.end();
    QCOMPARE(visibleIDs(sections), QStringList({"welcome"}));
}

void NotchContentTest::musicRule_data()
{
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<MusicRuleInputs>("music");
    QTest::addColumn<bool>("visible");
    const QDateTime t0(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);
    const QDateTime before = t0.addSecs(-60);
    const QDateTime after = t0.addSecs(60);
    QTest::newRow("hidden") << true << MusicRuleInputs{true, true, false, {}, {}} << false;
    QTest::newRow("no track") << false << MusicRuleInputs{false, false, false, {}, {}} << false;
    QTest::newRow("paused, no call") << false << MusicRuleInputs{true, false, false, {}, {}} << true;
    QTest::newRow("playing during a call") << false << MusicRuleInputs{true, true, true, {}, t0} << true;
    QTest::newRow("paused, played after the call started") << false << MusicRuleInputs{true, false, true, after, t0} << true;
    QTest::newRow("paused, played before the call started") << false << MusicRuleInputs{true, false, true, before, t0} << false;
    QTest::newRow("paused, call without a start") << false << MusicRuleInputs{true, false, true, after, {}} << false;
    QTest::newRow("paused, never played, during a call") << false << MusicRuleInputs{true, false, true, {}, t0} << false;
}

void NotchContentTest::musicRule()
{
    QFETCH(bool, hidden);
    QFETCH(MusicRuleInputs, music);
    QFETCH(bool, visible);
    QCOMPARE(musicSectionVisible(hidden, music), visible);
}

void NotchContentTest::widgetsRule()
{
    QVERIFY(widgetsSectionVisible(false, {true, true, true}));
    QVERIFY(!widgetsSectionVisible(true, {true, true, true}));
    QVERIFY(!widgetsSectionVisible(false, {false, true, true})); // no controller, whatever the preferences say
    QVERIFY(!widgetsSectionVisible(false, {true, false, true}));
    QVERIFY(!widgetsSectionVisible(false, {true, true, false}));
}

QTEST_MAIN(NotchContentTest)
#include "NotchContentTest.moc"
