#pragma once

#include "Platform/LoginItem.h"

// A login item held in memory; `failWith` makes the next changes fail with that text.
class FakeLoginItem final : public LoginItem
{
public:
    bool enabled = false;
    std::optional<QString> failWith;
    int calls = 0;

    bool isEnabled() const override { return enabled; }
    std::optional<QString> enable() override { return change(true); }
    std::optional<QString> disable() override { return change(false); }

private:
    std::optional<QString> change(bool on)
    {
        ++calls;
        if (failWith)
            return failWith;
        enabled = on;
        return std::nullopt;
    }
};
