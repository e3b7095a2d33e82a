#pragma once

#include <cstddef>

namespace corelib
{

// Turns an NT device path, as Windows endpoints report them in their events, into a path their users know:
// "System" stays, "\SystemRoot\..." takes the SystemRoot environment value, and the redirector forms of
// network paths ("\Device\Mup\server\share\...", "\Device\LanmanRedirector\;X:<id>\server\share\...")
// become UNC paths (or X:\share paths with keepDrive). Volume devices ("\Device\HarddiskVolumeN\...")
// need the endpoint's own volume table, which this machine does not have: they answer false. The result is
// copied only when it fits with its terminator.
bool devicePathToDosPath(const char16_t* path, char16_t* buffer, std::size_t capacity, bool keepDrive);

}  // namespace corelib
