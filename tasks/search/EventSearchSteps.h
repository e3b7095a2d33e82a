#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/search/ISearchStep.h"

namespace utils
{
class ITimeSource;
}  // namespace utils

namespace tasks
{

// Which steps an event search runs and the sizes of their first slices.
struct EventSearchSettings
{
    bool perfectMatch = true;
    bool leadingMatch = true;
    bool middleMatch = true;
    bool anyMatch = true;
    bool additional = false;
    std::int64_t queryStepSize = 100000;
    std::int64_t filesDirsStepSize = 100000;
};

// The range of a table's ids, shared by every step over that table.
using SearchRangeOf = std::function<IdRange&(const std::string& table, std::string_view column)>;

// The steps that look for the value in stored events, in the order they run: exact, leading and middle
// matches of file and directory names, the value as a path joined from location, directory and file, then
// arguments, user and group names, WMI, AMSI and DNS texts. Steps over the events themselves walk main;
// time measures the slices of every step.
std::vector<std::unique_ptr<ISearchStep>> buildEventSearchSteps(const std::string& value,
                                                                const EventSearchSettings& settings,
                                                                const SearchRangeOf& rangeOf, IdRange& main,
                                                                const utils::ITimeSource& time);

}  // namespace tasks
