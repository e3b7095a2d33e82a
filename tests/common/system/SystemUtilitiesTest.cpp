/*
 * Checks a set of small system helpers against an outside witness where there is one, such as
 * /proc, fcntl or a Python process, and otherwise against tables of inputs and expected results.
 * The tests share no state, and the one that writes to disk works inside a temporary directory.
 * Helpers that act on a thread or a descriptor are tried in a fixed order: act, look at the effect
 * from outside, and only then let the thread or descriptor go.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include <boost/program_options/options_description.hpp>

#include "common/config/ApplicationFileLocations.h"
#include "common/system/AppDataDirectory.h"
#include "common/system/ComputerName.h"
#include "common/system/HandleHolder.h"
#include "common/system/PathResolution.h"
#include "common/system/ThreadName.h"
#include "common/system/VersionText.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

namespace
{

namespace fs = std::filesystem;

using vqtest::TempDir;

// Points the all-users folder at a directory the test chose, so that default data directories are
// created there and not in the machine's real folder.
class FixedLocations : public utils::ApplicationFileLocations
{
public:
    explicit FixedLocations(std::string allUsers) : m_allUsers(std::move(allUsers)) {}
    std::string allUsersProfileDirectory() const override { return m_allUsers; }
    std::string programPath() const override { return "/opt/vq/bin/VqServer"; }

private:
    std::string m_allUsers;
};

// Reads a thread's name from the kernel's record instead of through the code under test. If the
// file cannot be opened, as when the thread has ended, the zeroed buffer gives an empty string.
std::string commOf(pid_t tid)
{
    std::FILE* file = std::fopen(("/proc/self/task/" + std::to_string(tid) + "/comm").c_str(), "r");
    char buffer[64] = {};
    if (file != nullptr)
    {
        std::fgets(buffer, sizeof buffer, file);
        std::fclose(file);
    }
    std::string text = buffer;
    // The kernel ends comm with a newline that is not part of the name.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

TEST(SystemUtilitiesTest, ThreadNamesAreCutTo15BytesAtACharacterBoundary)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    const Case cases[] = {
        {"Short", "Short"},
        {"Exactly15Bytes!", "Exactly15Bytes!"},
        {"Periodic Scheduler", "Periodic Schedu"},
        // 14 ASCII bytes then a two-byte character: the character would be split, so it goes.
        {"Fourteen bytes\xc3\xa9", "Fourteen bytes"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        std::string seen;
        // A new thread for each case leaves the test runner's own name alone. On Linux it starts
        // with its creator's name, so an empty result shows that the empty name was really set.
        // The join makes it valid to read seen afterwards.
        std::thread([&] {
            utils::setThreadName(0, c.name);
            // Room for the 15 bytes the kernel keeps and the terminating zero.
            char buffer[16];
            seen = std::string(utils::currentThreadName(buffer));
        }).join();
        EXPECT_EQ(seen, c.expected) << c.name;
    }

    // Another thread, named by its id; a null name changes nothing.
    std::uint32_t workerId = 0;
    bool named = false;
    std::mutex mutex;
    std::condition_variable changed;
    // The worker stays blocked until the test has read its name, because its /proc entry
    // disappears when it ends. It holds the mutex from storing the id until its own wait releases
    // it, so the final notification cannot be missed.
    std::thread worker([&] {
        std::unique_lock lock(mutex);
        workerId = utils::currentThreadId();
        changed.notify_all();
        changed.wait(lock, [&] { return named; });
    });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return workerId != 0; });
    }
    // 18 bytes are cut to 15, which leaves "Named From Outs". The null name that follows must not
    // clear it.
    utils::setThreadName(workerId, "Named From Outside");
    utils::setThreadName(workerId, nullptr);
    EXPECT_EQ(commOf(static_cast<pid_t>(workerId)), "Named From Outs");
    {
        std::lock_guard lock(mutex);
        named = true;
        changed.notify_all();
    }
    worker.join();
}

TEST(SystemUtilitiesTest, AppDataDirectoryFromSettingRegistryOrAllUsersFolder)
{
    TempDir temp;
    const FixedLocations locations((temp.path() / "allusers").string());
    platform::Registry registry(temp.path() / "registry.dat");
    const std::string recorded = (temp.path() / "recorded").string();
    ASSERT_TRUE(registry.writeString(utils::appDataRegistryKey(utils::kServerRole), "AppDataDir", recorded));
    // 301 characters in all. The agent case below expects this value to be passed over in favour
    // of the all-users folder.
    ASSERT_TRUE(
        registry.writeString(utils::appDataRegistryKey(utils::kAgentRole), "AppDataDir", "/" + std::string(300, 'x')));

    struct Case
    {
        const char* what;
        std::optional<std::string> configured;
        int role;
        bool withRegistry;
        std::string expected;
    };
    const Case cases[] = {
        {"configured", (temp.path() / "configured").string(), utils::kServerRole, true,
         (temp.path() / "configured").string()},
        {"recorded", std::nullopt, utils::kServerRole, true, recorded},
        {"no registry", std::nullopt, utils::kServerRole, false,
         (temp.path() / "allusers/Korvan/Sentivar Server").string()},
        {"recorded value too long", std::nullopt, utils::kAgentRole, true,
         (temp.path() / "allusers/Korvan/Sentivar Connector").string()},
        {"neither role", std::nullopt, 2, true, (temp.path() / "allusers/Korvan/Sentivar").string()},
    };
    for (const auto& c : cases)
    {
        const std::string directory =
            utils::resolveAppDataDir(c.configured, c.role, locations, c.withRegistry ? &registry : nullptr);
        EXPECT_EQ(directory, c.expected) << c.what;
        // Without a configured value the resolved directory must exist afterwards, which means
        // resolving creates it. A configured path is exempt from this check.
        EXPECT_TRUE(fs::is_directory(directory) || c.configured) << c.what;
    }

    // A configured empty value is taken as it is, and nothing is created.
    const auto before = std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator());
    EXPECT_EQ(utils::resolveAppDataDir(std::string(), utils::kServerRole, locations, &registry), "");
    EXPECT_EQ(utils::resolveAppDataDir(std::string(), utils::kServerRole), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), before);
}

TEST(SystemUtilitiesTest, PathsResolveLexically)
{
    struct Case
    {
        const char* path;
        const char* expected;
    };
    // An absolute path ignores the base. A relative one is joined to it and then reduced as text,
    // so none of these files has to exist: ../share/a against /opt/vq/bin climbs one level to
    // /opt/vq/share/a.
    for (const auto& c : {Case{"/etc/vq/x.dll", "/etc/vq/x.dll"}, Case{"x/../y.dll", "/opt/vq/bin/y.dll"},
                          Case{"./lib/./z.so", "/opt/vq/bin/lib/z.so"}, Case{"../share/a", "/opt/vq/share/a"}})
        EXPECT_EQ(utils::absolutePath(c.path, "/opt/vq/bin"), c.expected) << c.path;

    // With no base given, the folder that holds the running program serves as the base.
    const std::string program = utils::getApplicationFileLocations().programPath();
    EXPECT_EQ(utils::absolutePath("y.dll"), (fs::path(program).parent_path() / "y.dll").string());

    for (const auto& c : {Case{"", ""}, Case{"/a/../b", "/b"}, Case{"/a/b", "/a/b"}, Case{"/a//b/", "/a//b/"},
                          Case{"certs/web.pfx", "/etc/vq/certs/web.pfx"}, Case{"../x/./y.pfx", "/etc/x/y.pfx"}})
    {
        std::string path = c.path;
        // Rewrites the string in place. An empty path stays empty instead of turning into the
        // base, and an absolute path without dot parts keeps its doubled and trailing slashes, so
        // /a//b/ comes back unchanged while /a/../b becomes /b.
        utils::resolvePathAgainst(path, "/etc/vq");
        EXPECT_EQ(path, c.expected) << c.path;
    }
}

TEST(SystemUtilitiesTest, HandleHolderClosesWhatItHolds)
{
    const int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        utils::HandleHolder holder(fd);
        EXPECT_TRUE(holder);
        utils::HandleHolder moved(std::move(holder));
        // The move hands over the descriptor, so the source holds nothing and the descriptor has a
        // single owner that closes it.
        EXPECT_FALSE(holder);
        EXPECT_EQ(moved.get(), fd);
        moved.close();
        EXPECT_FALSE(moved);
        // fcntl returns -1 for a descriptor that is not open. This has to be asked before anything
        // else opens a file, since the same number could then be in use again.
        EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
        moved.close();  // closing again does nothing
    }
    utils::HandleHolder empty;
    EXPECT_EQ(empty.get(), -1);
}

TEST(SystemUtilitiesTest, ComputerNameIsTheResolversCanonicalName)
{
    // Python's socket module asks the same resolver the same question.
    std::string expected;
    // There are two fallbacks: Python prints the plain host name when the resolver gives no
    // canonical one, and the hostname command runs when Python itself fails.
    if (std::FILE* pipe = popen("/usr/bin/python3 -c \"import socket; h=socket.gethostname(); "
                                "r=socket.getaddrinfo(h, None, 0, socket.SOCK_STREAM, 0, socket.AI_CANONNAME); "
                                "print(r[0][3] or h)\" 2>/dev/null || hostname",
                                "r"))
    {
        std::array<char, 512> buffer{};
        if (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr)
            expected = buffer.data();
        pclose(pipe);
    }
    while (!expected.empty() && (expected.back() == '\n' || expected.back() == '\r'))
        expected.pop_back();
    // If neither command printed a name there is nothing to compare with, so the test ends here.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(utils::getComputerFqdn(), expected);
}

TEST(SystemUtilitiesTest, VersionBannerAndHelpText)
{
    const std::string banner = utils::formatVersionBanner("Korvan Sentivar");
    // The day may begin with a space instead of a zero, as in the compiler's __DATE__, hence [
    // 0-9] before the last digit.
    EXPECT_TRUE(std::regex_match(
        banner, std::regex(R"(Korvan Sentivar v3\.2\.6164 \([A-Z][a-z]{2} [ 0-9]\d \d{4} \d\d:\d\d:\d\d\))")))
        << banner;

    const std::string text = utils::formatVersionText("VqServer");
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with the banner.
    EXPECT_EQ(text.rfind(utils::formatVersionBanner("VqServer") + "\nCompiled with: ", 0), 0u) << text;
    EXPECT_NE(text.find("\nNpm Version: "), std::string::npos);

    boost::program_options::options_description options("Options");
    options.add_options()("help", "print this help");
    const std::string help = utils::formatHelpText("VqServer", options);
    // The help text is built on the version text: that text first, then a blank line, then the
    // options under the caption given to options_description.
    EXPECT_EQ(help.rfind(text + "\n\nOptions:\n", 0), 0u) << help;
    EXPECT_NE(help.find("--help"), std::string::npos);
}

}  // namespace
