#include "modules/updater/pgp/KeyRing.h"

#include "modules/updater/BinaryInputStream.h"
#include "modules/updater/MemoryInputStream.h"
#include "modules/updater/pgp/PacketReader.h"
#include "modules/updater/pgp/Status.h"

namespace pgp
{
namespace
{
// A key export of a few keys is a few kilobytes; a public-key packet is read whole.
constexpr std::uint64_t kMaxKeyPacket = 64 * 1024;
}  // namespace

bool KeyRing::add(std::span<const std::uint8_t> packets)
{
    if (packets.empty())
        return false;
    updater::MemoryInputStream memory;
    memory.open(packets.data(), packets.size());
    updater::BinaryInputStream in(&memory);
    bool sound = true;
    for (std::uint64_t left = 0; sound && in.available(left) == 0 && left > 0;)
    {
        PacketHeader header;
        if (readPacketHeader(in, header) != status::kVerified || in.available(left) != 0 || header.length > left)
        {
            sound = false;
            break;
        }
        if (header.tag != tag::kPublicKey)
        {
            sound = in.seek(static_cast<std::int64_t>(header.length), 1) == 0;
            continue;
        }
        if (header.length > kMaxKeyPacket)
        {
            sound = false;
            break;
        }
        std::vector<std::uint8_t> body(static_cast<std::size_t>(header.length));
        auto key = std::make_unique<CertifiedKey>();
        if (!readBytes(in, body.data(), body.size()) || parseKeyPacket(body, *key) != status::kVerified)
        {
            sound = false;
            break;
        }
        key->key.keyId = key->fingerprint.data() + 12;
        m_keys.push_back(std::move(key));
    }
    m_pointers.clear();
    for (const auto& key : m_keys)
        m_pointers.push_back(&key->key);
    m_list.count = m_pointers.size();
    m_list.keys = m_pointers.data();
    return sound;
}

}  // namespace pgp
