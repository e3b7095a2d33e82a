#pragma once

#include "common/utils/SystemTimeSource.h"

namespace vqtest
{

// The system's clocks, for the parts a test runs against real time (certificates' validity, files' ages,
// servers on real sockets) and that must not see the process's default time source. Never destroyed, so
// that threads still running at exit may read it.
inline utils::ITimeSource& realTime()
{
    static utils::SystemTimeSource* const clocks = new utils::SystemTimeSource();
    return *clocks;
}

}  // namespace vqtest
