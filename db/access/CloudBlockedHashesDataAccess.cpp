/*
 * Answers both cloud-owned blocked-hash changes with false without touching the database, so
 * nothing is stored or unblocked through this class.
 */
#include "db/access/CloudBlockedHashesDataAccess.h"

#include <atomic>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/BannedVersionCounter.h"
#include "db/access/BlockedModulesRows.h"
#include "db/access/CloudObjectTargets.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

// Blocked hashes are cloud-owned only where the cloud-rules variant runs.
bool CloudBlockedHashesDataAccess::insertOrUpdateNimbraBlockedHash(const da::BanHashInfo&)
{
    return false;
}

// The list of kept ids is not looked at: even an empty one, which keeps no module, unblocks
// nothing.
bool CloudBlockedHashesDataAccess::unblockNotPresentNimbraBlockedHashes(const std::vector<std::int64_t>&)
{
    return false;
}

}  // namespace da
