#pragma once

#include <cstdint>
#include <optional>

#include "common/errors/ErrorCode.h"
#include "db/access/ProcessRecords.h"
#include "web/auth/Token.h"

namespace da
{
class IProcessesData;
}  // namespace da

namespace web
{

struct HandlerAccessContext;

// What a caller may learn of a stored process: nothing when it is not stored, only that it is hidden
// when the caller may not see its computer (or the computer has left the groups tree), else its row.
struct ProcessComputerAccess
{
    enum class State
    {
        Missing,
        Hidden,
        Visible,
    };

    State state = State::Missing;
    da::Process process;
};

// The process's own row and whether the token's user may see the computer it ran on.
ProcessComputerAccess checkProcessComputerAccess(da::IProcessesData& data, std::int64_t processId,
                                                 const HandlerAccessContext& access, const jwt::Token& token);

// Why a route refuses the process: `missing` when it is not stored, Forbidden when it is hidden; none when
// the caller may see it.
std::optional<utils::ErrorCode> processAccessRefusal(const ProcessComputerAccess& found, utils::ErrorCode missing);

}  // namespace web
