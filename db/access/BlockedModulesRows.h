#pragma once

#include <vector>

#include "db/access/BanHashInfo.h"

namespace dbc
{
class ResultSet;
}

namespace da
{

// Appends one entry per row of a blocked-modules change list (module id, SHA-1, SHA-256, blocked,
// should clean). Agents expect a SHA-1 in every entry: a module known only by SHA-256 sends zeros.
void appendBlockedModulesRows(dbc::ResultSet& rows, std::vector<BanHashInfo>& out);

}  // namespace da
