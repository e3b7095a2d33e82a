#include "platform/TalisoPlugin.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace
{

// A console library stand-in, compiled by the test: it counts what it is asked and answers each request with
// "reply:" and the request.
const char* kStandInSource = R"(
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
int initCalls, initExCalls, deinitCalls, freeCalls;
char initExDirectory[256];
void taliso_init_lib(void) { ++initCalls; }
void taliso_init_lib_ex(const char* directory) { ++initExCalls; strncpy(initExDirectory, directory, 255); }
void taliso_deinit_lib(void) { ++deinitCalls; }
void taliso_free(char* text) { ++freeCalls; free(text); }
uint32_t taliso_process_request(const char* request, char** reply)
{
    if (strcmp(request, "silent") == 0)
        return 7;
    *reply = malloc(strlen(request) + 7);
    strcpy(*reply, "reply:");
    strcat(*reply, request);
    return 0;
}
#ifdef WITH_VERSION
uint64_t taliso_file_version(void) { return 0x0004000300020001ull; }
#endif
)";

class TalisoPluginTest : public ::testing::Test
{
protected:
    TalisoPluginTest() : folder("vq-taliso-plugin") {}

    // Builds the stand-in into `directory` with the system C compiler.
    void build(const std::filesystem::path& directory, bool withVersion = true)
    {
        std::filesystem::create_directories(directory);
        const std::filesystem::path source = folder.path() / "standin.c";
        std::ofstream(source) << kStandInSource;
        const std::string command = std::string("cc -shared -fPIC ") + (withVersion ? "-DWITH_VERSION " : "") + "-o '" +
                                    (directory / platform::kTalisoLibraryFileName).string() + "' '" + source.string() +
                                    "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    // The stand-in's counter, read through a second handle on the same loaded library.
    int counter(const std::filesystem::path& directory, const char* name)
    {
        void* module = dlopen((directory / platform::kTalisoLibraryFileName).c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (module == nullptr)
            return -1;  // unloaded
        const int value = *static_cast<int*>(dlsym(module, name));
        dlclose(module);
        return value;
    }

    vqtest::TempDir folder;
};

TEST_F(TalisoPluginTest, LoadsFromTheProgramFolderAndExchangesRequests)
{
    build(folder.path());
    auto plugin = platform::loadTalisoPlugin(std::nullopt, folder.path());
    // Keep the library loaded after the plugin is gone so that its counters can be read.
    void* keep = dlopen((folder.path() / platform::kTalisoLibraryFileName).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(keep, nullptr);
    EXPECT_EQ(counter(folder.path(), "initCalls"), 1);
    EXPECT_EQ(counter(folder.path(), "initExCalls"), 0);
    EXPECT_EQ(plugin->libraryVersion(), 0x0004000300020001u);

    platform::ReplyText reply;
    EXPECT_EQ(plugin->processRequest("{\"a\": {}}", &reply), 0u);
    EXPECT_STREQ(reply.text(), "reply:{\"a\": {}}");
    // A second reply into the same holder releases the first.
    EXPECT_EQ(plugin->processRequest("second", &reply), 0u);
    EXPECT_EQ(counter(folder.path(), "freeCalls"), 1);
    // Without a holder the reply is released at once.
    EXPECT_EQ(plugin->processRequest("third", nullptr), 0u);
    EXPECT_EQ(counter(folder.path(), "freeCalls"), 2);
    // A status without a reply comes back as it is.
    platform::ReplyText none;
    EXPECT_EQ(plugin->processRequest("silent", &none), 7u);
    EXPECT_TRUE(none.empty());
    reply.reset();
    EXPECT_EQ(counter(folder.path(), "freeCalls"), 3);

    plugin.reset();
    EXPECT_EQ(counter(folder.path(), "deinitCalls"), 1);
    dlclose(keep);
}

TEST_F(TalisoPluginTest, RelativeDirectoryIsTakenFromTheProgramFolderAndPassedUnchanged)
{
    build(folder.path() / "lib" / "console", false);
    auto plugin = platform::loadTalisoPlugin(std::string("lib/console"), folder.path());
    const std::filesystem::path loaded = folder.path() / "lib" / "console";
    EXPECT_EQ(counter(loaded, "initExCalls"), 1);
    EXPECT_EQ(counter(loaded, "initCalls"), 0);
    void* module = dlopen((loaded / platform::kTalisoLibraryFileName).c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(static_cast<const char*>(dlsym(module, "initExDirectory")), "lib/console");
    dlclose(module);
    EXPECT_EQ(plugin->libraryVersion(), 0u);  // no version: unknown, still loaded
}

TEST_F(TalisoPluginTest, MissingLibraryOrExportFails)
{
    try
    {
        platform::loadTalisoPlugin(std::nullopt, folder.path());
        FAIL() << "loaded nothing";
    }
    catch (const std::system_error& e)
    {
        EXPECT_EQ(std::string(e.what()).rfind("failed to load library 'Brokwire'", 0), 0u) << e.what();
    }

    // A real library without the console's exports.
    const std::filesystem::path other = folder.path() / "other";
    std::filesystem::create_directories(other);
    std::ofstream(folder.path() / "empty.c") << "int nothing;\n";
    const std::string command = "cc -shared -fPIC -o '" + (other / platform::kTalisoLibraryFileName).string() + "' '" +
                                (folder.path() / "empty.c").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_THROW(platform::loadTalisoPlugin(std::string("other"), folder.path()), std::system_error);
    EXPECT_EQ(dlopen((other / platform::kTalisoLibraryFileName).c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
