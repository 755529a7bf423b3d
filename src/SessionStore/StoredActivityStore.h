#pragma once

#include "Domain/ActivityStore.h"

class StoreContext;

// The activity intervals of the local store, one ActivityEntity per interval. Keeps no state
// of its own: every call reads or writes the shared context. Main thread only.
class StoredActivityStore final : public ActivityStore
{
public:
    explicit StoredActivityStore(StoreContext &context);

    // Stores and saves the interval; one that does not end after it starts is dropped. A failed
    // save is logged and the interval stays pending for the next save of any adapter.
    void record(const ActivityInterval &interval) override;
    // Empty when the day cannot be formed or the fetch fails.
    QList<ActivityInterval> intervals(const QDateTime &day) override;
    std::optional<QDateTime> firstDay() override;

private:
    StoreContext &m_context;
};
