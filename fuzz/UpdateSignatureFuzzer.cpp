// The update signature verifier on any bytes: the first two bytes give the length of a key file that follows
// (read into the roots; an unreadable or empty one leaves the built-in root), the rest is the signed message. The
// key reader and the verifier neither crash, hang nor read outside the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "modules/updater/BinaryInputStream.h"
#include "modules/updater/BuiltInUpdateRoot.h"
#include "modules/updater/MemoryInputStream.h"
#include "modules/updater/pgp/KeyRing.h"
#include "modules/updater/pgp/SignedMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t keyLength = std::min<std::size_t>((std::size_t{data[0]} << 8) | data[1], size - 2);
    const std::span<const std::uint8_t> keys(data + 2, keyLength);
    const std::span<const std::uint8_t> message(data + 2 + keyLength, size - 2 - keyLength);
    pgp::KeyRing roots;
    if (!roots.add(keys) || roots.size() == 0)
        roots.add(updater::builtInUpdateRoot());
    if (message.empty())
        return 0;
    static constexpr char kUserId[] = "Korvan Update Signing Authority";
    const pgp::UserId userId{sizeof(kUserId) - 1, reinterpret_cast<const std::uint8_t*>(kUserId)};
    for (const std::uint64_t minimum : {std::uint64_t{0}, std::uint64_t{1}})
    {
        updater::MemoryInputStream memory;
        memory.open(message.data(), message.size());
        updater::BinaryInputStream in(&memory);
        std::uint64_t offset = 0, length = 0, keyTime = 0;
        const int status = pgp::verifySignedMessage(&in, &roots.list(), minimum == 0 ? nullptr : &userId,
                                                    minimum == 0 ? nullptr : &minimum, offset, length, keyTime);
        // A verified range lies inside the message.
        if (status == pgp::status::kVerified && (offset > message.size() || length > message.size() - offset))
            __builtin_trap();
    }
    return 0;
}
