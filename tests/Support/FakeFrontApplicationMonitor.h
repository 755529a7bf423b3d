#pragma once

#include "Platform/FrontApplicationMonitor.h"

// The application in front is whatever the test says; activate() brings one to the front (or
// none) and announces it as the window manager would.
class FakeFrontApplicationMonitor final : public FrontApplicationMonitor
{
    Q_OBJECT
public:
    using FrontApplicationMonitor::FrontApplicationMonitor;

    std::optional<FrontApplication> frontApplication() override
    {
        ++reads;
        return front;
    }
    void activate(std::optional<FrontApplication> application)
    {
        front = std::move(application);
        Q_EMIT frontApplicationChanged();
    }

    std::optional<FrontApplication> front;
    int reads = 0;
};
