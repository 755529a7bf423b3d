#pragma once

#include "Domain/AsyncStream.h"
#include "Domain/MediaValues.h"

#include <optional>

// The video call running in a browser tab. Not observable; main thread only.
class CallService
{
public:
    virtual ~CallService() = default;

    // Latest stream: only the most recent request receives values; the current call each time
    // it is published, none when there is no call. Requesting it (re)starts the polling.
    virtual AsyncStream<std::optional<Call>> calls() = 0;

    // Performs the action on the current call's browser tab.
    virtual void perform(CallAction action) = 0;

protected:
    CallService() = default;
    Q_DISABLE_COPY_MOVE(CallService)
};
