#pragma once

#include <cstdint>

#include "db/access/ProcessRecords.h"

namespace web
{

// Reads the basic record of one stored process (its id, operating-system id and module) by its database
// id, in the form of the data access's process record; false when there is none or the read fails.
class IProcessBasicsReader
{
public:
    virtual ~IProcessBasicsReader() = default;
    virtual bool getProcessBasics(da::Process* process, std::int64_t processId) = 0;
};

}  // namespace web
