#pragma once

#include <cstdint>

namespace korvan_modules_framework
{
// The callback handed to the core and, through it, to every module: the host's numbered services, the signature
// check (2065) and forwarding of 3000..3999 to the process-wide framework's core.
std::uint32_t hostCallback(std::uint32_t message, ...);
// The smaller callback of the updater's own core: memory, files, heap, libraries and Ed25519; 7000 for the rest.
std::uint32_t reducedHostCallback(std::uint32_t message, ...);
}  // namespace korvan_modules_framework
