#pragma once

#include <memory>
#include <string_view>

#include "common/errors/ErrorCode.h"

class IReporting;

namespace utils
{

// The level a domain error of this kind is logged at: Error for what an operator must act on (the
// server's own faults, a database or dependency that is down), Info for a refused request.
int logLevelFor(ErrorCode code) noexcept;

// Called inside a catch block: logs one line "context: what()" for the exception being handled
// ("context: unknown error" for one that is not a std::exception), at the level it deserves: a domain
// error by its kind (with its detail after the message), any other exception at Error. Never throws.
void logCaughtException(IReporting& reporting, std::string_view context) noexcept;
// The same into the process's sink (below), for code that has no sink of its own.
void logCaughtException(std::string_view context) noexcept;

// The sink of the process: what logCaughtException without a sink and the broken-invariant reports write
// to. The application installs its server sink once it has one; until then, and after a reset to null,
// lines of Error and above go to standard error.
void setProcessReporting(std::shared_ptr<IReporting> reporting) noexcept;
// Resets to standard error, but only while the sink installed is this one (a later owner keeps its own).
void resetProcessReporting(const IReporting* installed) noexcept;
std::shared_ptr<IReporting> processReporting() noexcept;

}  // namespace utils
