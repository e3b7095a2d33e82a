#pragma once

#include <cstdint>
#include <optional>

#include "platform/modules/ModuleArguments.h"

namespace korvan_modules_framework
{
// The Ed25519 services of the updater's callback: 2074 public key of a private key, 2075 sign, 2076 verify.
// None for any other number.
std::optional<std::uint32_t> runEd25519Service(const ReceivedArguments& arguments);
}  // namespace korvan_modules_framework
