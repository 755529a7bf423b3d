#pragma once

#include "../MusicFeature/MusicFakes.h"

#include "Support/FakeDeviceService.h"
#include "MediaMonitor/AudioSystem.h"

// A sound server without devices.
class FakeAudio final : public AudioSystem
{
    Q_OBJECT
public:
    AudioRoute currentRoute() const override { return {}; }
    QStringList outputApplications() const override { return {}; }
    void setDefaultOutput(const QString &) override {}
    void setDefaultInput(const QString &) override {}
};
