#pragma once

#include <memory>

namespace platform
{
class Registry;
}

namespace utils
{

// The machine's key/value store ("registry.dat" in the all-users data folder), shared by the credential store
// and whoever records folders there.
std::shared_ptr<platform::Registry> getMachineRegistry();

}  // namespace utils
