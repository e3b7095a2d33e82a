/*
 * Calls the host's services by message number, with values and addresses passed as 64-bit slots
 * and results written through the addresses. The returned status is 0 on success, and a number
 * without a service gives kNotHandled. Handles and pointers from one message feed the next, so the
 * calls inside a test depend on their order. reducedHostCallback answers a smaller set, and the
 * last test shows that the signature service depends on a framework existing in the process.
 */
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ModuleFilesFixture.h"
#include "modules/framework/HostCallback.h"
#include "platform/modules/ModuleArguments.h"

namespace
{
namespace kmf = korvan_modules_framework;
using kmf::hostCallback;
using kmf::reducedHostCallback;
using kmf::slot;

// Reads two digits for each byte, so "9d61" gives 0x9d and 0x61. An odd last digit is skipped by
// the loop's bound, and std::stoul throws std::invalid_argument for a pair such as "zz".
std::vector<std::uint8_t> fromHex(const std::string& hex)
{
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(HostCallback, DirectAndForwardedCallsAreTheSameService)
{
    void* direct = nullptr;
    ASSERT_EQ(hostCallback(100, std::uint64_t{64}, slot(&direct)), 0u);
    ASSERT_NE(direct, nullptr);
    void* forwarded = nullptr;
    // The flag makes the callback read its arguments from an array of slots, which holds them in
    // the same order as the direct call above.
    const std::uint64_t slots[] = {64, slot(&forwarded)};
    ASSERT_EQ(hostCallback(100 | kmf::kArgumentArrayFlag, slots), 0u);
    ASSERT_NE(forwarded, nullptr);
    EXPECT_EQ(hostCallback(101, slot(direct)), 0u);
    EXPECT_EQ(hostCallback(101, slot(forwarded)), 0u);
    EXPECT_EQ(hostCallback(100, std::uint64_t{64}, slot(nullptr)), kmf::status::kInvalidArgument);
}

TEST(HostCallback, ServiceEdgeCases)
{
    // Starts at 99 so that the 0 checked below proves the service wrote the result; the call
    // succeeds although its second value, 100, is below the first, 500.
    std::uint64_t micros = 99;
    EXPECT_EQ(hostCallback(2046, std::uint64_t{500}, std::uint64_t{100}, slot(&micros)), 0u);
    EXPECT_EQ(micros, 0u);

    void* region = reinterpret_cast<void*>(0x1);
    const std::uint64_t page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // A size that is not a multiple of the page size is refused, and the marker value 0x1 shows
    // that the failed call leaves the output alone.
    EXPECT_EQ(hostCallback(13, page + 1, std::uint64_t{0}, page, slot(&region)), kmf::status::kOutOfMemory);
    EXPECT_EQ(region, reinterpret_cast<void*>(0x1));
    // Three sizes of one page each, so the third page begins at 2 * page, which is byte 8192 with
    // 4096-byte pages.
    ASSERT_EQ(hostCallback(13, page, page, page, slot(&region)), 0u);
    std::uint8_t* base = nullptr;
    ASSERT_EQ(hostCallback(14, slot(region), slot(&base)), 0u);
    base[2 * page] = 7;  // the data part is writable
    EXPECT_EQ(hostCallback(15, slot(region)), 0u);
    EXPECT_EQ(base[2 * page], 7);
    EXPECT_EQ(hostCallback(16, slot(region)), 0u);

    std::uint64_t version = 0;
    EXPECT_EQ(hostCallback(2023, slot(&version)), 0u);
    EXPECT_EQ(version, 0x000017EA00020003ull);
    EXPECT_EQ(hostCallback(2062, std::uint64_t{256}), 0u);
    EXPECT_EQ(hostCallback(2062, std::uint64_t{258}), kmf::status::kNotHandled);
    EXPECT_EQ(hostCallback(20), kmf::status::kNotHandled);
    EXPECT_EQ(hostCallback(9999), kmf::status::kNotHandled);
    // No framework: messages for the core are not handled.
    EXPECT_EQ(hostCallback(3022, std::uint64_t{1}, slot(nullptr), slot(nullptr), slot(nullptr), 0ull, 0ull, 0ull),
              kmf::status::kNotHandled);
}

TEST(HostCallback, LocksHeldByAnotherThreadAreNotTaken)
{
    void* section = nullptr;
    void* rwLock = nullptr;
    ASSERT_EQ(hostCallback(2110, slot(&section)), 0u);
    ASSERT_EQ(hostCallback(2115, slot(&rwLock)), 0u);
    // The thread ends while it still holds both locks, and joining it first means that the tries
    // below surely meet held locks.
    std::thread holder([&] {
        EXPECT_EQ(hostCallback(2111, slot(section)), 0u);
        EXPECT_EQ(hostCallback(2117, slot(rwLock)), 0u);
    });
    holder.join();
    std::uint32_t tryEnter = 0, tryExclusive = 0, tryShared = 0;
    std::thread other([&] {
        tryEnter = hostCallback(2114, slot(section));
        tryExclusive = hostCallback(2086, slot(rwLock));
        // One shared hold does not exclude another, so this succeeds where the exclusive try
        // fails. It is given back at once so that only the first hold remains.
        tryShared = hostCallback(2085, slot(rwLock));
        hostCallback(2119, slot(rwLock));
    });
    other.join();
    EXPECT_EQ(tryEnter, kmf::status::kConversionFailed);
    EXPECT_EQ(tryExclusive, kmf::status::kFailure);
    EXPECT_EQ(tryShared, 0u);
    // The holder's shared hold is released by whoever releases it last; then the lock is free.
    EXPECT_EQ(hostCallback(2119, slot(rwLock)), 0u);
    // Exclusive entry failed before and works now, which shows that no shared hold is left; it is
    // released again before the last message for this lock.
    EXPECT_EQ(hostCallback(2086, slot(rwLock)), 0u);
    EXPECT_EQ(hostCallback(2119, slot(rwLock)), 0u);
    EXPECT_EQ(hostCallback(2116, slot(rwLock)), 0u);
}

TEST(HostCallback, FilesThroughTheServices)
{
    vqtest::TempDir dir("vq-host-files");
    const std::string path = (dir / "data.bin").string();
    std::uint64_t handle = 0;
    ASSERT_EQ(hostCallback(3, slot(path.c_str()), 0ull, std::uint64_t{3}, std::uint64_t{1}, 0ull, slot(&handle)), 0u);
    std::uint32_t count = 0;
    const char text[] = "module data";
    // Length 11 leaves out the literal's terminating zero, so the file holds just the letters and
    // the size below is 11.
    ASSERT_EQ(hostCallback(5, handle, slot(text), std::uint64_t{11}, ~0ull, slot(&count)), 0u);
    EXPECT_EQ(count, 11u);
    char buffer[16] = {};
    // Asks for 6 bytes from offset 7, after "module ", where only 4 remain: a short read succeeds
    // and count tells the real length.
    ASSERT_EQ(hostCallback(4, handle, slot(buffer), std::uint64_t{6}, std::uint64_t{7}, slot(&count)), 0u);
    EXPECT_EQ(std::string(buffer, count), "data");
    std::uint64_t size = 0;
    EXPECT_EQ(hostCallback(8, handle, slot(&size)), 0u);
    EXPECT_EQ(size, 11u);
    EXPECT_EQ(hostCallback(6, handle, 0ull, std::uint64_t{3}, slot(nullptr)), kmf::status::kSeekFailed);
    EXPECT_EQ(hostCallback(7, handle), 0u);
    // Create-new on an existing file fails; open-existing on a missing one is "file not found".
    EXPECT_NE(hostCallback(3, slot(path.c_str()), 0ull, std::uint64_t{3}, std::uint64_t{1}, 0ull, slot(&handle)), 0u);
    EXPECT_EQ(hostCallback(9, slot(path.c_str()), 0ull), 0u);
    EXPECT_EQ(hostCallback(3, slot(path.c_str()), 0ull, std::uint64_t{1}, std::uint64_t{3}, 0ull, slot(&handle)),
              kmf::status::kFileNotFound);
    EXPECT_EQ(hostCallback(3, slot(path.c_str()), 0ull, std::uint64_t{1}, std::uint64_t{6}, 0ull, slot(&handle)),
              kmf::status::kInvalidArgument);
}

TEST(HostCallback, CodePageRowsAndConversions)
{
    struct RowCase
    {
        std::uint32_t message;
        std::uint64_t argument;
        std::uint32_t status;
        std::uint32_t row;
    };
    // The slots hold only addresses, so the strings are named and live through the loop; a
    // temporary would be gone before the call.
    const std::string utf8Name = "utf-8";
    const std::string cp1252Name = "CP1252";
    const std::string unknownName = "x-unknown";
    for (const RowCase& c :
         {RowCase{608, 20905, 0, 95}, RowCase{608, 874, 0, 21}, RowCase{608, 1, 7028, 0x7FFFFFFF},
          RowCase{609, slot(utf8Name.c_str()), 0, 137}, RowCase{609, slot(cp1252Name.c_str()), 0, 42},
          RowCase{609, slot(unknownName.c_str()), 7028, 0x7FFFFFFF}})
    {
        // A value that no case expects: an unknown code page must still overwrite it, with
        // 0x7FFFFFFF.
        std::uint32_t row = 12345;
        EXPECT_EQ(hostCallback(c.message, c.argument, slot(&row)), c.status) << c.message << " " << c.argument;
        EXPECT_EQ(row, c.row) << c.message << " " << c.argument;
    }

    // Expected bytes from Python's codecs: "Zażółć" in code page 1250, 0x80 in 1252, "Abc" in 037.
    char16_t wide[16];
    std::uint32_t count = 0;
    // Row 42 is the one that message 609 gave for CP1252. The count takes in the terminator, so an
    // empty string gives 1 and two characters give 3.
    EXPECT_EQ(hostCallback(610, std::uint64_t{42}, slot(""), slot(wide), std::uint64_t{16}, slot(&count)), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(wide[0], 0);
    EXPECT_EQ(hostCallback(610, std::uint64_t{42}, slot("\x80x"), slot(wide), std::uint64_t{16}, slot(&count)), 0u);
    EXPECT_EQ(std::u16string(wide), u"\u20ACx");
    EXPECT_EQ(count, 3u);
    // A marker in the last of the 4 places: when "abcdef" does not fit, the service still puts a
    // terminating zero there.
    wide[3] = u'#';
    EXPECT_EQ(hostCallback(610, std::uint64_t{42}, slot("abcdef"), slot(wide), std::uint64_t{4}, slot(&count)),
              kmf::status::kBufferTooSmall);
    EXPECT_EQ(wide[3], 0);
    EXPECT_EQ(hostCallback(610, std::uint64_t{200}, slot("a"), slot(wide), std::uint64_t{16}, slot(&count)),
              kmf::status::kUnknownCodePage);
    EXPECT_EQ(hostCallback(610, std::uint64_t{42}, slot(nullptr), slot(wide), std::uint64_t{16}, slot(&count)),
              kmf::status::kInvalidArgument);

    struct NarrowCase
    {
        std::uint32_t row;
        std::u16string text;
        // When true, a character that the page lacks becomes '?', as ż does in row 42; when false,
        // the same character fails the whole conversion.
        bool useDefault;
        std::uint32_t status;
        std::string bytes;
    };
    const NarrowCase narrowCases[] = {
        {40, u"Zażółć", false, 0, "\x5a\x61\xbf\xf3\xb3\xe6"},
        {42, u"Zaż\u20AC", true, 0, "Za?\x80"},
        {42, u"Zaż", false, kmf::status::kConversionFailed, ""},
        {0, u"Abc", false, 0, "\xc1\x82\x83"},
        {137, u"Zaż", true, 0, "Za\xc5\xbc"},
    };
    for (const NarrowCase& c : narrowCases)
    {
        char narrow[32] = {};
        count = 0;
        EXPECT_EQ(hostCallback(611, std::uint64_t{c.row}, slot(c.text.c_str()), slot(narrow), std::uint64_t{32},
                               std::uint64_t{c.useDefault ? 1u : 0u}, 0ull, slot(&count)),
                  c.status)
            << c.row;
        if (c.status == 0)
        {
            EXPECT_EQ(std::string(narrow), c.bytes) << c.row;
            EXPECT_EQ(count, c.bytes.size() + 1) << c.row;
        }
    }

    // The Windows-style pair: -1 takes the terminator along, capacity 0 asks for the count.
    std::int32_t needed = -5;
    // 0xFFFFFFFF is -1 in 32 bits, so the length runs through the zero byte: ż from two bytes, the
    // '!' and the terminator make 3 units.
    EXPECT_EQ(hostCallback(600, slot("\xc5\xbc!"), std::uint64_t{0xFFFFFFFF}, slot(nullptr), 0ull, std::uint64_t{65001},
                           slot(&needed)),
              0u);
    EXPECT_EQ(needed, 3);
    EXPECT_EQ(hostCallback(600, slot("\xc5\xbc!"), std::uint64_t{3}, slot(wide), std::uint64_t{16},
                           std::uint64_t{65001}, slot(&needed)),
              0u);
    // The explicit length of 3 bytes covers no terminator, so the two units are compared by count.
    EXPECT_EQ(std::u16string(wide, 2), u"ż!");
    char back[8] = {};
    // ż needs two bytes in UTF-8 and the capacity is one. The status is still 0, so a caller has
    // to look at the count to notice the failure.
    EXPECT_EQ(hostCallback(601, slot(u"ż"), std::uint64_t{1}, slot(back), std::uint64_t{1}, std::uint64_t{65001},
                           slot(&needed)),
              0u);
    EXPECT_EQ(needed, 0) << "does not fit";
}

TEST(ReducedHostCallback, OffersOnlyItsServicesAndEd25519)
{
    EXPECT_EQ(reducedHostCallback(600, 0ull, 0ull, 0ull, 0ull, 0ull, 0ull), kmf::status::kNotHandled);
    EXPECT_EQ(reducedHostCallback(3000), kmf::status::kNotHandled);
    EXPECT_EQ(reducedHostCallback(2065, 0ull, 0ull), kmf::status::kNotHandled);

    // RFC 8032, section 7.1, test 1 (the empty message).
    const auto secret = fromHex("9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f");
    const auto expectedPublic = fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
    const auto expectedSignature = fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a"
                                           "33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b");
    std::uint8_t publicKey[32] = {};
    ASSERT_EQ(reducedHostCallback(2074, slot(secret.data()), 32ull, slot(publicKey), 32ull), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(publicKey, publicKey + 32), expectedPublic);
    std::uint8_t signature[64] = {};
    ASSERT_EQ(reducedHostCallback(2075, slot(nullptr), 0ull, slot(secret.data()), 32ull, slot(publicKey), 32ull,
                                  slot(signature), 64ull),
              0u);
    EXPECT_EQ(std::vector<std::uint8_t>(signature, signature + 64), expectedSignature);
    std::uint8_t valid = 9;
    ASSERT_EQ(
        reducedHostCallback(2076, slot(nullptr), 0ull, slot(publicKey), 32ull, slot(signature), 64ull, slot(&valid)),
        0u);
    EXPECT_EQ(valid, 1);
    // One changed bit makes the signature wrong, yet the call itself returns 0: the verdict is in
    // valid, and the status only tells whether the check could run.
    signature[0] ^= 1;
    ASSERT_EQ(
        reducedHostCallback(2076, slot(nullptr), 0ull, slot(publicKey), 32ull, slot(signature), 64ull, slot(&valid)),
        0u);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(reducedHostCallback(2074, slot(secret.data()), 31ull, slot(publicKey), 32ull),
              kmf::status::kInvalidArgument);
    // A null message is accepted with length 0, as in the signing above, but not with a length of
    // 5.
    EXPECT_EQ(reducedHostCallback(2075, slot(nullptr), 5ull, slot(secret.data()), 32ull, slot(publicKey), 32ull,
                                  slot(signature), 64ull),
              kmf::status::kInvalidArgument);
}

class HostSignatureServiceTest : public vqtest::ModuleFilesFixture
{
};

TEST_F(HostSignatureServiceTest, TheSignatureServiceAsksTheProcessFramework)
{
    const auto trusted = packModule("modcore", 1, "1");
    const auto other = packModule("modedr", 2, "other");
    trust({trusted});
    const std::string trustedPath = trusted.string();
    const std::string otherPath = other.string();
    EXPECT_EQ(hostCallback(2065, slot(trustedPath.c_str()), std::uint64_t{0x1E7}), kmf::status::kNotTrusted);
    // The test makes no call on this object, but while it exists the service consults it, so the
    // answer for the same file changes from kNotTrusted to 0. It has to live until the last call.
    auto framework = makeFramework({59});
    EXPECT_EQ(hostCallback(2065, slot(trustedPath.c_str()), std::uint64_t{0x1E7}), 0u);
    EXPECT_EQ(hostCallback(2065, slot(otherPath.c_str()), std::uint64_t{0x1E7}), kmf::status::kNotTrusted);
}

}  // namespace
