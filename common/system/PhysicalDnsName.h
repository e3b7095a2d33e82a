#pragma once

#include <string>

namespace utils
{

// The fully qualified DNS name of the machine the server runs on: the host name, completed by the
// resolver's canonical name when it has one. False, with name untouched, when the host name cannot be
// read. Keeps no state and logs nothing; any thread.
bool getPhysicalDnsFullyQualifiedName(std::u16string& name);

}  // namespace utils
