#include "MusicFakes.h"
#include "MusicFeature/CallActivity.h"
#include "Support/ManualClock.h"

#include <QSignalSpy>
#include <QTest>

namespace {

Call call(const QString &code = "abc-defg-hij", std::optional<bool> muted = false,
          std::optional<bool> cameraOff = false, std::optional<CallSetup> setup = std::nullopt)
{
    return Call{code, "Chrome", muted, cameraOff, setup};
}

} // namespace

class CallActivityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { service.actions.clear(); }
    void pressIsHeldForTwoSeconds_data();
    void pressIsHeldForTwoSeconds();
    void startedAtFollowsTheCode();
    void equalValueWritesNothing();
    void pressesReachTheService_data();
    void pressesReachTheService();
    void titleAsksTheLookup();

private:
    ManualClock clock;
    FakeCallService service;
};

void CallActivityTest::pressIsHeldForTwoSeconds_data()
{
    QTest::addColumn<double>("pollAt");
    QTest::addColumn<Call>("polled");
    QTest::addColumn<Call>("shown");
    const Call muted = call("abc-defg-hij", true);
    QTest::newRow("browser lags at 1 s") << 1.0 << call() << muted;
    QTest::newRow("browser's state at 2.5 s") << 2.5 << call() << call();
    QTest::newRow("setup change within the hold keeps the press")
        << 1.0 << call("abc-defg-hij", false, false, CallSetup::javascript)
        << call("abc-defg-hij", true, false, CallSetup::javascript);
    QTest::newRow("other call within the hold is stored as is")
        << 1.0 << call("xyz-abcd-efg") << call("xyz-abcd-efg");
}

void CallActivityTest::pressIsHeldForTwoSeconds()
{
    QFETCH(double, pollAt);
    QFETCH(Call, polled);
    QFETCH(Call, shown);
    CallActivity activity(service, clock, {});
    activity.update(call());
    activity.perform(CallAction::toggleMute);
    QCOMPARE(activity.call(), std::optional(call("abc-defg-hij", true))); // at once
    clock.advance(pollAt);
    activity.update(polled);
    QCOMPARE(activity.call(), std::optional(shown));
}

void CallActivityTest::startedAtFollowsTheCode()
{
    CallActivity activity(service, clock, {});
    const QDateTime t0 = clock.now();
    activity.update(call());
    QCOMPARE(activity.startedAt(), std::optional(t0));
    clock.advance(10);
    activity.update(call("abc-defg-hij", true)); // same call, new state
    QCOMPARE(activity.startedAt(), std::optional(t0));
    activity.perform(CallAction::toggleCamera);
    activity.update(call("xyz-abcd-efg")); // another call, even within a hold
    QCOMPARE(activity.startedAt(), std::optional(clock.now()));
    activity.update(std::nullopt);
    QCOMPARE(activity.startedAt(), std::nullopt);
    clock.advance(5);
    activity.update(call()); // back after none: a new start
    QCOMPARE(activity.startedAt(), std::optional(clock.now()));
}

void CallActivityTest::equalValueWritesNothing()
{
    CallActivity activity(service, clock, {});
    activity.update(call());
    QSignalSpy changed(&activity, &CallActivity::callChanged);
    QSignalSpy started(&activity, &CallActivity::startedAtChanged);
    clock.advance(1);
    activity.update(call());
    activity.update(call());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(started.count(), 0);
    activity.update(std::nullopt);
    activity.update(std::nullopt);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(started.count(), 1);
}

void CallActivityTest::pressesReachTheService_data()
{
    QTest::addColumn<std::optional<Call>>("before");
    QTest::addColumn<CallAction>("action");
    QTest::addColumn<std::optional<Call>>("after");
    QTest::addColumn<bool>("holds"); // a poll of the unpressed state 1 s later is overridden
    const Call unreadable = call("abc-defg-hij", std::nullopt, std::nullopt);
    QTest::newRow("camera") << std::optional(call()) << CallAction::toggleCamera
                            << std::optional(call("abc-defg-hij", false, true)) << true;
    QTest::newRow("unreadable microphone stays unreadable")
        << std::optional(unreadable) << CallAction::toggleMute << std::optional(unreadable) << true;
    QTest::newRow("leave changes nothing shown")
        << std::optional(call()) << CallAction::leave << std::optional(call()) << true;
    QTest::newRow("no call: only the service")
        << std::optional<Call>() << CallAction::toggleMute << std::optional<Call>() << false;
}

void CallActivityTest::pressesReachTheService()
{
    QFETCH(std::optional<Call>, before);
    QFETCH(CallAction, action);
    QFETCH(std::optional<Call>, after);
    QFETCH(bool, holds);
    CallActivity activity(service, clock, {});
    activity.update(before);
    activity.perform(action);
    QCOMPARE(service.actions, QList<CallAction>{action});
    QCOMPARE(activity.call(), after);

    // Whether a hold started: a poll with the microphone flipped is overridden within it.
    Call flipped = call();
    flipped.isMicMuted = true;
    clock.advance(1);
    activity.update(flipped);
    const bool kept = activity.call() != std::optional(flipped);
    QCOMPARE(kept, holds && before);
}

void CallActivityTest::titleAsksTheLookup()
{
    CallActivity activity(service, clock, [](const QString &code) -> std::optional<QString> {
        if (code == "abc-defg-hij")
            return QString("Weekly sync");
        return std::nullopt;
    });
    QCOMPARE(activity.title("abc-defg-hij"), std::optional<QString>("Weekly sync"));
    QCOMPARE(activity.title("other"), std::nullopt);
    CallActivity without(service, clock, {});
    QCOMPARE(without.title("abc-defg-hij"), std::nullopt);
}

QTEST_MAIN(CallActivityTest)
#include "CallActivityTest.moc"
