#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace da
{

// One day of the stored-events statistics: the events the server received and those it kept.
struct DailyEventsStats
{
    std::tm day{};
    std::int64_t received = 0;
    std::int64_t stored = 0;
};

// One bin of the dashboard's histogram of events per executable (or per running instance): how many
// executables stored between lower (included) and upper (excluded) events.
struct EventsPerExecutableBin
{
    std::uint64_t lower = 0;
    std::uint64_t upper = 0;
    std::uint64_t value = 0;
};

// One script a process ran, as the script scanning interface reported it: the event's id and the
// fragments of the script joined in their order.
struct AmsiCollectedFragment
{
    std::int64_t id = 0;
    std::string text;

    friend bool operator==(const AmsiCollectedFragment&, const AmsiCollectedFragment&) = default;
};

}  // namespace da
