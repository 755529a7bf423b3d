#pragma once

#include "AppTestDoubles.h"

#include "Nuvek/AppDelegate.h"
#include "Nuvek/SettingsActions.h"
#include "NotchShell/ScreenManager.h"
#include "Platform/DefaultsStore.h"
#include "Support/FakeFrontApplicationMonitor.h"
#include "Support/FakeIdleMonitor.h"
#include "Support/FakeSecretStore.h"
#include "Support/FakeSessionLockMonitor.h"
#include "Support/ManualClock.h"

#include <QUrl>

#include <functional>
#include <memory>

// A notch instance launched in process in temporary folders, on a manual clock, with fakes for
// the desktop: the activity sources (Editor in front), the secret store, the link opener (which
// records) and the export's folder dialog (which answers `exportFolder`).
struct WiringRig
{
    // `adjust` may add to the launch environment before the launch.
    explicit WiringRig(bool onboardingDone = true, std::function<void(LaunchEnvironment &)> adjust = {})
    {
        if (onboardingDone)
            DefaultsStore(DefaultsStore::standardFilePath()).setValue(QStringLiteral("onboarding.done"), true);
        front.front = FrontApplication{QStringLiteral("org.example.Editor"), QStringLiteral("Editor"), 4001};
        LaunchEnvironment environment;
        environment.arguments = {QStringLiteral("nuvek")};
        environment.clock = &clock;
        environment.alert = [](const QString &, const QString &) {};
        environment.stepDone = [this](const char *step) { steps << QString::fromLatin1(step); };
        environment.frontApplication = &front;
        environment.idle = &idle;
        environment.sessionLock = &lock;
        environment.openURL = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        environment.makeSecrets = [this] {
            auto store = std::make_unique<FakeSecretStore>();
            secrets = store.get();
            return std::unique_ptr<SecretStore>(std::move(store));
        };
        environment.chooseExportFolder = [this](const QString &, const QString &) -> std::optional<ExportChoice> {
            if (!exportFolder)
                return std::nullopt;
            return ExportChoice{*exportFolder, {}};
        };
        environment.revealExport = [](const QString &) {};
        if (adjust)
            adjust(environment);
        delegate = std::make_unique<AppDelegate>(std::move(environment));
        QVERIFY(launch(*delegate));
    }

    // The section `id` as the first display's notch offers it now; null when not offered.
    const NotchSectionItem *section(const QString &id) const
    {
        const NotchController *notch = firstNotch(*delegate);
        if (!notch)
            return nullptr;
        for (const NotchSectionItem *item : notch->visibleSections()) {
            if (item->id == id)
                return item;
        }
        return nullptr;
    }

    TemporaryHome home;
    ManualClock clock;
    FakeFrontApplicationMonitor front;
    FakeIdleMonitor idle;
    FakeSessionLockMonitor lock;
    FakeSecretStore *secrets = nullptr; // owned by the delegate
    QList<QUrl> opened;
    QStringList steps;
    std::optional<QString> exportFolder;
    std::unique_ptr<AppDelegate> delegate;
};
