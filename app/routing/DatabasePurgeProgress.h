#pragma once

#include <optional>

#include "web/handlers/PurgeProgress.h"

namespace da
{
class IDatabaseServerData;
}  // namespace da

namespace application
{

// How far the database purge that runs now has got, weighed by the phase times of the purges of the last
// days; none while no purge runs or no earlier purge can be compared with. Database errors reach the caller.
std::optional<web::PurgeProgress> estimatePurgeProgress(da::IDatabaseServerData& data);

}  // namespace application
