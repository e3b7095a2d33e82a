#pragma once

#include <cstdint>
#include <span>

namespace updater
{
// The OpenPGP public-key packet of the product's own update root (RSA, key ID D0AF1748936AE2F4): update files are
// trusted when their signing key is certified by it, unless the deployment names other roots. Its private half is
// kept offline and never with the sources.
std::span<const std::uint8_t> builtInUpdateRoot() noexcept;

}  // namespace updater
