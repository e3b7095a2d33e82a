#pragma once

#include <string>
#include <string_view>

namespace web
{

// A session id as log lines show it: its first 8 characters, escaped for the log, then "…" when there were
// more. Enough to match the lines of one caller, not enough to name the session; lines at Info and above name
// no session at all.
std::string sessionForLog(std::string_view session);

}  // namespace web
