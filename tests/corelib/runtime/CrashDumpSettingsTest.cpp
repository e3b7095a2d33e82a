/*
 * Checks that configuring crash dumps writes, overwrites and removes an application's values in a
 * registry store, and how the folder and the application name are derived when they are not given.
 * Settings are written through configureLocalDumps and read back from the store itself by
 * readDumpSettings. The stores live in temporary directories, but the core-size limit belongs to
 * the whole process, so the second test saves it and puts it back.
 */
#include "corelib/runtime/CrashDumpSettings.h"
#include "corelib/runtime/ErrorNumbers.h"
#include "corelib/runtime/RegistryStore.h"
#include "corelib/runtime/Utf8Codec.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <string>

#include "support/TempDir.h"

namespace
{

struct DumpSettings
{
    bool present = false;
    std::string folder;
    // Starts at a value the tests do not expect, so a type that was not read cannot pass for the 0
    // that should be stored.
    std::uint32_t type = 99;
    std::uint32_t flags = 0;
};

DumpSettings readDumpSettings(corelib::RegistryStore& store, const std::string& application)
{
    DumpSettings settings;
    corelib::RegistryKey key;
    if (!store.openKey(nullptr, std::string(corelib::kLocalDumpsKey) + "\\" + application, key, corelib::kKeyRead))
        return settings;
    settings.present = true;
    char16_t text[512];
    std::uint32_t length = 0;
    // The length counts the terminating zero, which is dropped here. Testing it first keeps length
    // - 1 from wrapping round to 4294967295.
    if (store.readString(key, "DumpFolder", text, 512, &length) && length > 0)
        settings.folder = corelib::wideToUtf8(std::u16string_view(text, length - 1));
    store.readDword(key, "DumpType", &settings.type);
    store.readDword(key, "CustomDumpFlags", &settings.flags);
    return settings;
}

TEST(RuntimeCrashDumpSettings, ModesWriteAndRemoveTheApplicationsSettings)
{
    vqtest::TempDir dir("vq-dumps");
    corelib::RegistryStore store(dir.path());
    // A second application serves as a control: removing the first one's settings must leave
    // these, and the key above both, in place.
    corelib::configureLocalDumps(store, 2, std::string("/srv/dumps"), std::string("other.bin"));
    // The type is 0 for all three modes, so the flags alone carry the difference; modes 2 and 7
    // share theirs. Each pass overwrites the values of the one before.
    for (const auto& [mode, flags] : {std::pair<std::uint32_t, std::uint32_t>{1, 6497}, {2, 137511}, {7, 137511}})
    {
        corelib::configureLocalDumps(store, mode, std::string("/srv/dumps"), std::string("vqserver.bin"));
        const DumpSettings settings = readDumpSettings(store, "vqserver.bin");
        EXPECT_TRUE(settings.present) << mode;
        EXPECT_EQ(settings.folder, "/srv/dumps") << mode;
        EXPECT_EQ(settings.type, 0u) << mode;
        EXPECT_EQ(settings.flags, flags) << mode;
    }
    // Mode 0 removes the application's key even though a folder is passed.
    corelib::configureLocalDumps(store, 0, std::string("/srv/dumps"), std::string("vqserver.bin"));
    EXPECT_FALSE(readDumpSettings(store, "vqserver.bin").present);
    EXPECT_TRUE(readDumpSettings(store, "other.bin").present);
    corelib::RegistryKey dumps;
    EXPECT_TRUE(store.openKey(nullptr, corelib::kLocalDumpsKey, dumps, corelib::kKeyRead));
    // A key that still has subkeys is not deleted.
    corelib::RegistryKey software;
    ASSERT_TRUE(store.openKey(nullptr, "SOFTWARE", software, corelib::kKeyRead));
    EXPECT_FALSE(store.deleteKey(&software, "Microsoft"));
    EXPECT_EQ(corelib::lastError(), corelib::kRegAccessDenied);
    EXPECT_FALSE(store.deleteKey(&dumps, "missing.bin"));
    EXPECT_EQ(corelib::lastError(), corelib::kRegNotFound);
}

TEST(RuntimeCrashDumpSettings, DefaultsComeFromTheRegistryAndTheProgram)
{
    vqtest::TempDir dir("vq-dumps");
    corelib::RegistryStore store(dir.path());
    // Without an application data directory there is no default folder, and nothing is written.
    EXPECT_EQ(corelib::defaultDumpFolder(store), "");
    corelib::configureLocalDumps(store, 2, std::nullopt, std::string("vqserver.bin"));
    corelib::RegistryKey dumps;
    EXPECT_FALSE(store.openKey(nullptr, corelib::kLocalDumpsKey, dumps, corelib::kKeyRead));

    corelib::RegistryKey info;
    ASSERT_TRUE(store.openKey(nullptr, corelib::kAppDataInfoKey, info, corelib::kKeyWrite));
    ASSERT_TRUE(store.writeString(info, "AppDataDir", u"/var/lib/vqserver"));
    // The default is the stored directory with Diagnostics/ appended, closing slash included.
    EXPECT_EQ(corelib::defaultDumpFolder(store), "/var/lib/vqserver/Diagnostics/");

    // The program's own file name names its settings; its core-size limit is raised to the hard one.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &before), 0);
    rlimit lowered = before;
    // The soft limit is first lowered to 0, so the raise can be seen even where it already stood
    // at the hard limit.
    lowered.rlim_cur = 0;
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &lowered), 0);
    corelib::configureLocalDumps(store, 1, std::nullopt, std::nullopt);
    rlimit after{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &after), 0);
    EXPECT_EQ(after.rlim_cur, before.rlim_max);
    ::setrlimit(RLIMIT_CORE, &before);
    const std::string program = corelib::ownExecutableName();
    // Ties the test to the name of the program it is built into; renaming that program means
    // changing this line.
    EXPECT_EQ(program, "test_corelib_runtime");
    const DumpSettings settings = readDumpSettings(store, program);
    EXPECT_EQ(settings.folder, "/var/lib/vqserver/Diagnostics/");
    EXPECT_EQ(settings.flags, 6497u);

    const std::pair<const char*, const char*> names[] = {
        {"name.exe", "name"}, {"a.b.exe", "a"}, {"plain", "plain"}, {"", "korvan"}, {".hidden", "korvan"}};
    // The name is cut at the first dot, so a.b.exe gives a. Where nothing stands before the dot,
    // or the name is empty, a fixed name is used.
    for (const auto& [file, application] : names)
        EXPECT_EQ(corelib::crashDumpApplicationName(file), application) << file;
}

}  // namespace
