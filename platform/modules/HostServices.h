#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/modules/ModuleArguments.h"

namespace korvan_modules_framework
{
// Which numbered services a host callback offers: the full set of the server's callback, or the reduced set of
// the updater's (memory, files without enumeration, heap and libraries).
enum class HostServiceSet
{
    Full,
    Reduced,
};

// Runs one operating-system service for a module; none when the number is not a service of the set (the caller
// then forwards it or answers 7000). The signature check (2065) and the messages for the core are the caller's.
std::optional<std::uint32_t> runHostService(HostServiceSet set, const ReceivedArguments& arguments);

// How many slots a direct call of a host service carries.
std::size_t hostServiceSlotCount(std::uint32_t message);

// The interface version the host reports (service 2023).
constexpr std::uint64_t kHostInterfaceVersion = 0x000017EA00020003ull;

// The allocator table of the host's own heap, for texts a module returns to the host.
const ModuleAllocator& hostAllocator();

}  // namespace korvan_modules_framework
