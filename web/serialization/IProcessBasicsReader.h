#pragma once

#include <cstdint>
#include <optional>

#include "db/access/ProcessBasics.h"

namespace web
{

// Reads one stored process by its database id; empty when there is none or the read fails.
class IProcessBasicsReader
{
public:
    virtual ~IProcessBasicsReader() = default;
    virtual std::optional<da::ProcessBasics> getProcessBasics(std::int64_t processId) = 0;
};

}  // namespace web
