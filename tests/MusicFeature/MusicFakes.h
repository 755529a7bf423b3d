#pragma once

#include "Domain/CallService.h"
#include "Domain/MediaService.h"

#include <QList>

// Services that record what the activities and views send them.
class FakeMediaService final : public MediaService
{
public:
    AsyncStream<std::optional<NowPlaying>> nowPlaying() override
    {
        auto [stream, sender] = makeAsyncStream<std::optional<NowPlaying>>();
        nowPlayingSender = std::move(sender);
        return std::move(stream);
    }
    AsyncStream<AudioRoute> route() override
    {
        auto [stream, sender] = makeAsyncStream<AudioRoute>();
        routeSender = std::move(sender);
        return std::move(stream);
    }
    void send(MediaCommand command) override { commands.append(command); }
    void seek(double position) override { seeks.append(position); }
    void selectOutput(const QString &name) override { outputs.append(name); }
    void selectInput(const QString &name) override { inputs.append(name); }

    StreamSender<std::optional<NowPlaying>> nowPlayingSender;
    StreamSender<AudioRoute> routeSender;
    QList<MediaCommand> commands;
    QList<double> seeks;
    QStringList outputs;
    QStringList inputs;
};

class FakeCallService final : public CallService
{
public:
    AsyncStream<std::optional<Call>> calls() override
    {
        auto [stream, sender] = makeAsyncStream<std::optional<Call>>();
        callsSender = std::move(sender);
        return std::move(stream);
    }
    void perform(CallAction action) override { actions.append(action); }

    StreamSender<std::optional<Call>> callsSender;
    QList<CallAction> actions;
};
