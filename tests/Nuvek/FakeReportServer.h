#pragma once

#include "Support/LoopbackHttpServer.h"

// The report server: a loopback server that answers 200 {"id":"feedback-1"} unless a test
// scripts its handler.
class FakeReportServer : public LoopbackHttpServer
{
public:
    explicit FakeReportServer(QObject *parent = nullptr)
        : LoopbackHttpServer(parent)
    {
        handler = [](const Request &) { return Response::json(R"({"id":"feedback-1"})"); };
    }
};
