#pragma once

#include "Platform/DefaultsStore.h"
#include "PreferencesStore/UserDefaultsPreferences.h"
#include "SettingsFeature/SettingsWindowController.h"
#include "Support/FakeCalendarService.h"
#include "Support/FakeLoginItem.h"
#include "Support/ManualClock.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QTest>
#include <QUrl>

// What the settings window is given, with every action counted: the real preferences over an
// in-memory defaults store and a fake login item, and a fake calendar.
struct SettingsRig
{
    ManualClock clock;
    DefaultsStore defaults{QString()};
    FakeLoginItem loginItem;
    UserDefaultsPreferences preferences{defaults, loginItem};
    FakeCalendarService calendar{clock};
    int tours = 0;
    int updateChecks = 0;
    int exports = 0;
    int deletions = 0;
    int feedbacks = 0;
    QList<QUrl> opened;

    SettingsWindowInputs inputs(bool withUpdates = false, DictationSettings *dictation = nullptr)
    {
        SettingsWindowInputs in;
        in.preferences = &preferences;
        in.calendar = &calendar;
        in.showTour = [this] { ++tours; };
        if (withUpdates)
            in.checkForUpdates = [this] { ++updateChecks; };
        in.exportData = [this] { ++exports; };
        in.deleteScreenTime = [this] { ++deletions; };
        in.sendFeedback = [this] { ++feedbacks; };
        in.dictation = dictation;
        in.clock = &clock;
        in.openUrl = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        return in;
    }
};

// A click in the middle of a button, as the user makes it.
inline void click(QAbstractButton *button)
{
    QVERIFY(button);
    QVERIFY2(button->isVisible(), qPrintable(button->text()));
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
}
