/*
 * Checks two sources of machine facts: the host's full DNS name and string values held in a
 * registry store. The name is compared with what Python gets from the system resolver, so the
 * expected value follows the machine the test runs on. The registry part fills a store in a
 * temporary directory and reads it through a key holder before opening, while open and after
 * closing.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "common/system/ComputerName.h"
#include "common/system/PhysicalDnsName.h"
#include "common/system/RegistryKey.h"
#include "common/utils/TextConversion.h"
#include "platform/Registry.h"
#include "tests/support/TempDir.h"

namespace
{

// Returns the first line of the command's output without its line end, or an empty string when the
// command can't be started or prints nothing. The buffer limits the line to 511 characters.
std::string firstLineOf(const char* command)
{
    std::string text;
    if (std::FILE* pipe = ::popen(command, "r"))
    {
        std::array<char, 512> buffer{};
        if (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
            text = buffer.data();
        ::pclose(pipe);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

TEST(PhysicalDnsNameTest, TheNameIsWhatTheSystemResolverCallsThisHost)
{
    // Python asks the same resolver for the canonical name of the same host name.
    const std::string expected = firstLineOf(
        "/usr/bin/python3 -c \"import socket; h=socket.gethostname(); "
        "r=socket.getaddrinfo(h, None, 0, socket.SOCK_STREAM, 0, socket.AI_CANONNAME); print(r[0][3] or h)\" "
        "2>/dev/null || hostname");
    ASSERT_FALSE(expected.empty());
    // Filled beforehand, so the comparison also shows that the old content is replaced rather than
    // extended.
    std::u16string name = u"previous";
    ASSERT_TRUE(utils::getPhysicalDnsFullyQualifiedName(name));
    EXPECT_EQ(utils::toUtf8(name), expected);
    // The Foundation's optional form is the same name.
    EXPECT_EQ(utils::getComputerFqdn(), expected);
}

TEST(RegistryKeyTest, StringValuesOfAnOpenKey)
{
    vqtest::TempDir dir("vq-regkey");
    auto store = std::make_shared<platform::Registry>(dir / "registry.dat");
    const std::string key = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
    ASSERT_TRUE(store->writeString(key, "ProcessorNameString", "Example CPU @ 3.00GHz"));
    ASSERT_TRUE(store->writeString(key, "VendorIdentifier", ""));
    // The last byte starts a two-byte UTF-8 sequence that never ends. Reading must still succeed,
    // with U+FFFD in its place.
    ASSERT_TRUE(store->writeString(key, "Broken", "caf\xC3"));

    utils::RegistryKey processor;
    EXPECT_EQ(processor.getString(u"ProcessorNameString"), std::nullopt);  // not open yet
    ASSERT_TRUE(processor.open(store, key));

    struct Case
    {
        std::u16string name;
        std::optional<std::u16string> expected;
    };
    const Case cases[] = {
        {u"ProcessorNameString", u"Example CPU @ 3.00GHz"},
        {u"processornamestring", u"Example CPU @ 3.00GHz"},  // names match without regard to case
        {u"VendorIdentifier", u""},                          // empty, yet present
        {u"Missing", std::nullopt},
        {u"Broken", u"caf\uFFFD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(processor.getString(c.name), c.expected) << utils::toUtf8(c.name);

    // Closing brings the holder back to its state before open, where reads give nullopt instead of
    // the last known value.
    processor.close();
    EXPECT_FALSE(processor.isOpen());
    EXPECT_EQ(processor.getString(u"ProcessorNameString"), std::nullopt);

    // A key without values does not open, and a holder without a store reads nothing.
    utils::RegistryKey missing;
    // Nothing was written under this key, so open has to report false.
    EXPECT_FALSE(missing.open(store, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\1"));
    EXPECT_FALSE(missing.open(nullptr, key));
    EXPECT_EQ(missing.getString(u"ProcessorNameString"), std::nullopt);
}

}  // namespace
