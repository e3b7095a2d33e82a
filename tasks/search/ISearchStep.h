#pragma once

#include <cstdint>
#include <string_view>

#include "tasks/search/IdRange.h"

namespace da
{
class IEventSearchData;
struct SearchTaskInfo;
}  // namespace da

namespace tasks
{

// One place an event search looks for its value in (file names, directories, joined paths, user names, WMI,
// AMSI and DNS texts). A step walks the id range of the table it searches, one slice per run, and its
// statement puts what it finds into the task's search buffer.
class ISearchStep
{
public:
    virtual ~ISearchStep() = default;

    // Searches the next slice of the range for at most allowance results. A failed search throws, and the
    // range then stays at that slice.
    virtual void run(da::IEventSearchData& data, const da::SearchTaskInfo& record, std::int64_t allowance) = 0;
    virtual IdRange* range() = 0;
    // How much of the range is searched, 0 to 1.
    virtual double progress() const = 0;
    virtual bool isFinished() const = 0;
    virtual std::string_view name() const = 0;
    // Searches the ids [from, to).
    virtual void search(std::int64_t from, std::int64_t to, da::IEventSearchData& data,
                        const da::SearchTaskInfo& record, std::int64_t allowance) = 0;
};

}  // namespace tasks
