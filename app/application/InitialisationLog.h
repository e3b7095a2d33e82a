#pragma once

#include <string_view>

class IReporting;

namespace application
{

// A component whose subsystem is not part of this server yet: named in the debug log, so that a reader of the
// initialisation sees what the start skipped.
void logNotBuiltYet(IReporting& reporting, std::string_view name);

}  // namespace application
