#pragma once

#include <cstdint>
#include <optional>

#include "db/access/ProcessRecords.h"

namespace events
{

// Reads the basic record of one stored process (its id, operating-system id and module) by its database
// id, in the form of the data access's process record; none when there is none. A failed read throws.
class IProcessBasicsReader
{
public:
    virtual ~IProcessBasicsReader() = default;
    virtual std::optional<da::Process> getProcessBasics(std::int64_t processId) = 0;
};

}  // namespace events
