#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "modules/updater/pgp/PublicKey.h"

namespace pgp
{
// Keys read from a run of OpenPGP packets (as a key export writes them): every version 4 public-key packet
// becomes a key; user IDs, signatures, subkeys and other packets are passed over.
class KeyRing
{
public:
    KeyRing() = default;
    KeyRing(const KeyRing&) = delete;
    KeyRing& operator=(const KeyRing&) = delete;

    // False when the bytes are no run of packets or hold a public-key packet that cannot be read; the keys read
    // before stay.
    bool add(std::span<const std::uint8_t> packets);

    std::size_t size() const noexcept { return m_keys.size(); }
    // The keys as a list for the verifier; valid while the ring lives and is not changed.
    const KeyList& list() const noexcept { return m_list; }

private:
    std::vector<std::unique_ptr<CertifiedKey>> m_keys;
    std::vector<const PublicKey*> m_pointers;
    KeyList m_list;
};

}  // namespace pgp
