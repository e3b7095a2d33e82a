#pragma once

#include <optional>

#include "events/statistics/IServerPerformanceStore.h"

namespace da
{
class IDataAccessFactory;
}

namespace statistics
{

// The server-wide event counters in the database's server performance information, each call over a fresh
// data-access object of the factory.
class ServerPerformanceStore : public events::IServerPerformanceStore
{
public:
    explicit ServerPerformanceStore(da::IDataAccessFactory& factory) : m_factory(factory) {}

    std::optional<events::EventsCounters> getServerPerformanceInfo() override;
    bool storeServerPerformanceInfo(const events::EventsCounters& counters) override;

private:
    da::IDataAccessFactory& m_factory;
};

}  // namespace statistics
