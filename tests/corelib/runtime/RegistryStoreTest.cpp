/*
 * Tests a registry kept in a single file: keys opened by path, typed values, enumeration, deletion
 * and the error left behind by each refusal. A call returns false on failure and the reason is
 * then read from lastError, so that check has to follow the failing call directly. Each test has
 * its own folder, and stores opened on the same folder share their contents. Some tests use this
 * on purpose, with forked writers, with a file damaged from outside, and with the platform's
 * Registry class working on the same file.
 */
#include "corelib/runtime/RegistryStore.h"
#include "corelib/runtime/ErrorNumbers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/Registry.h"
#include "support/TempDir.h"

namespace
{

// Read access only finds keys, while write access creates the missing ones along the path. Names
// match without regard to case.
TEST(RuntimeRegistryStore, KeysOpenOrAreCreatedWithTheirParents)
{
    vqtest::TempDir dir("vq-registry");
    corelib::RegistryStore store(dir.path());
    corelib::RegistryKey top;
    ASSERT_TRUE(store.openKey(nullptr, "Software", top, corelib::kKeyWrite));
    corelib::RegistryKey deep;
    EXPECT_FALSE(store.openKey(&top, "Korvan\\Product\\Info", deep, corelib::kKeyRead));
    EXPECT_EQ(corelib::lastError(), corelib::kRegNotFound);
    ASSERT_TRUE(store.openKey(&top, "Korvan\\Product\\Info", deep, corelib::kKeyWrite));
    EXPECT_EQ(corelib::lastError(), corelib::kRegSuccess);
    corelib::RegistryKey again;
    ASSERT_TRUE(store.openKey(nullptr, "SOFTWARE\\korvan\\PRODUCT\\info", again, corelib::kKeyRead));
    ASSERT_TRUE(store.writeDword(deep, "Count", 7));
    std::uint32_t count = 0;
    // The value was written through another handle and under another spelling of its name.
    ASSERT_TRUE(store.readDword(again, "COUNT", &count));
    EXPECT_EQ(count, 7u);

    // Names that would climb out of the store stay inside it.
    corelib::RegistryKey climbing;
    // ".." is an ordinary key name here, so this creates keys below Software instead of moving up.
    ASSERT_TRUE(store.openKey(&top, "..\\..\\escape", climbing, corelib::kKeyWrite));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape"));

    char16_t name[32];
    // Names come back in lower case and not in order of creation: ".." was made after Korvan but
    // is listed first.
    ASSERT_TRUE(store.enumSubKey(top, 0, name, 32));
    EXPECT_EQ(std::u16string(name), u"..");
    ASSERT_TRUE(store.enumSubKey(top, 1, name, 32));
    EXPECT_EQ(std::u16string(name), u"korvan");
    EXPECT_FALSE(store.enumSubKey(top, 2, name, 32));
    EXPECT_EQ(corelib::lastError(), corelib::kRegNoMoreItems);
    // "korvan" has six characters and needs a seventh place for the terminator.
    EXPECT_FALSE(store.enumSubKey(top, 1, name, 6));
    EXPECT_EQ(corelib::lastError(), corelib::kRegInsufficientBuffer);
}

// Each type is written once, then read with the right type, with too little room and with the
// wrong type.
TEST(RuntimeRegistryStore, TypedValuesAndTheirErrors)
{
    vqtest::TempDir dir("vq-registry");
    corelib::RegistryStore store(dir.path());
    corelib::RegistryKey key;
    ASSERT_TRUE(store.openKey(nullptr, "Software\\Test", key, corelib::kKeyWrite));
    ASSERT_TRUE(store.writeString(key, "Path", u"/var/lib/\u00e9t\u00e9"));
    ASSERT_TRUE(store.writeDword(key, "Number", 42));
    ASSERT_TRUE(store.writeQword(key, "Big", 0x0102030405060708ull));
    // The zero in the middle shows that the length counts, not a terminator.
    const std::uint8_t blob[3] = {1, 0, 2};
    ASSERT_TRUE(store.writeBinary(key, "Blob", blob, 3));

    char16_t text[32];
    std::uint32_t length = 0;
    ASSERT_TRUE(store.readString(key, "path", text, 32, &length));
    EXPECT_EQ(std::u16string(text), u"/var/lib/\u00e9t\u00e9");
    // Nine characters for "/var/lib/", three for the rest and one terminator; accented letters
    // count once, as UTF-16 units.
    EXPECT_EQ(length, 13u);  // with the terminator
    // Twelve places hold the text but not its terminator. The needed length is reported even on
    // failure, so a caller can retry with enough room.
    EXPECT_FALSE(store.readString(key, "Path", text, 12, &length));
    EXPECT_EQ(corelib::lastError(), corelib::kRegInsufficientBuffer);
    EXPECT_EQ(length, 13u);
    EXPECT_FALSE(store.readString(key, "Number", text, 32, &length));
    EXPECT_EQ(corelib::lastError(), corelib::kRegInvalidData);
    EXPECT_FALSE(store.readString(key, "Missing", text, 32, nullptr));
    EXPECT_EQ(corelib::lastError(), corelib::kRegNotFound);

    std::uint8_t bytes[8] = {};
    // The size goes in as the room and comes back as the value's true size, also when the room is
    // too small.
    std::uint32_t size = 2;
    EXPECT_FALSE(store.readBinary(key, "Blob", bytes, &size));
    EXPECT_EQ(size, 3u);
    size = sizeof bytes;
    ASSERT_TRUE(store.readBinary(key, "Blob", bytes, &size));
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(bytes, blob, 3), 0);
    std::uint64_t big = 0;
    ASSERT_TRUE(store.readQword(key, "Big", &big));
    EXPECT_EQ(big, 0x0102030405060708ull);
    std::uint32_t small = 0;
    // A 64-bit value is refused by the 32-bit reader, not cut down to fit.
    EXPECT_FALSE(store.readDword(key, "Big", &small));
    EXPECT_EQ(corelib::lastError(), corelib::kRegInvalidData);

    EXPECT_TRUE(store.valueExists(key, "NUMBER"));
    ASSERT_TRUE(store.deleteValue(key, "Number"));
    EXPECT_FALSE(store.valueExists(key, "Number"));
    // Deleting is about the end state, so a missing value still counts as success.
    EXPECT_TRUE(store.deleteValue(key, "Number"));  // already gone
    ASSERT_TRUE(store.writeDword(key, "Blob", 9));  // a new type replaces the value
    ASSERT_TRUE(store.readDword(key, "Blob", &small));
    EXPECT_EQ(small, 9u);

    struct stat info
    {
    };
    ASSERT_EQ(::stat((dir.path() / corelib::kRegistryFileName).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A damaged file is reported, never read past its end: a line cut short, and a type that is no number.
    for (const char* damage : {"Software\\Test\tBlob", "Software\\Test\tBlob\t\t4x"})
    {
        {
            // The inner scope closes the stream, so the damage is on disk before the next read.
            // The store object has been open all along and must notice the changed file.
            std::ofstream damaged(dir.path() / corelib::kRegistryFileName, std::ios::binary | std::ios::trunc);
            damaged << damage << "\n";
        }
        EXPECT_FALSE(store.readDword(key, "Blob", &small));
        EXPECT_EQ(corelib::lastError(), corelib::kRegInvalidData);
    }
    {
        std::ofstream damaged(dir.path() / corelib::kRegistryFileName, std::ios::binary | std::ios::trunc);
        // The length is given explicitly because the text contains zero bytes that would otherwise
        // end it.
        damaged.write("\x10\x00\x00\x00Pa", 6);
    }
    EXPECT_FALSE(store.readDword(key, "Blob", &small));
    EXPECT_EQ(corelib::lastError(), corelib::kRegInvalidData);
}

// Old values are stored as binary data; readScrambledString has to undo the scrambling and add the
// terminator that was never stored.
TEST(RuntimeRegistryStore, ScrambledStringsOfOlderVersionsStillRead)
{
    vqtest::TempDir dir("vq-registry");
    corelib::RegistryStore store(dir.path());
    corelib::RegistryKey key;
    ASSERT_TRUE(store.openKey(nullptr, "Legacy", key, corelib::kKeyWrite));
    // What an older version wrote: the characters without their terminator, scrambled with seed 0.
    std::u16string old = u"old setting value";
    // Two bytes per UTF-16 unit, so 17 characters make 34 bytes.
    std::string bytes(reinterpret_cast<const char*>(old.data()), old.size() * 2);
    corelib::scrambleBuffer(bytes.data(), 0, bytes.size());
    // Rules out a scrambler that does nothing, with which the reading below would prove little.
    EXPECT_NE(bytes, std::string(reinterpret_cast<const char*>(old.data()), old.size() * 2));
    ASSERT_TRUE(store.writeBinary(key, "Scrambled", bytes.data(), static_cast<std::uint32_t>(bytes.size())));

    char16_t text[32];
    std::uint32_t length = 0;
    ASSERT_TRUE(store.readScrambledString(key, "Scrambled", text, 32, &length));
    EXPECT_EQ(std::u16string(text), old);
    // Eighteen places, one more than was stored, which is why a room of 17 is refused below.
    EXPECT_EQ(length, old.size() + 1);
    EXPECT_FALSE(store.readScrambledString(key, "Scrambled", text, old.size(), &length));
    EXPECT_EQ(corelib::lastError(), corelib::kRegInsufficientBuffer);
    EXPECT_EQ(length, old.size() + 1);

    // The scrambler is its own inverse for any seed, and the seed matters.
    std::string sample = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string once = sample;
    corelib::scrambleBuffer(once.data(), 5, once.size());
    std::string other = sample;
    corelib::scrambleBuffer(other.data(), 6, other.size());
    EXPECT_NE(once, other);
    corelib::scrambleBuffer(once.data(), 5, once.size());
    EXPECT_EQ(once, sample);
}

// Four processes add 25 values each to one key at the same time. A writer that put back an
// outdated copy of the file would drop the others' values, and one of the 100 reads at the end
// would then fail.
TEST(RuntimeRegistryStore, ProcessesSharingTheStoreKeepEachOthersWrites)
{
    vqtest::TempDir dir("vq-registry");
    {
        // Closed again before the fork, so that no child inherits an open store and each opens its
        // own.
        corelib::RegistryStore store(dir.path());
        corelib::RegistryKey key;
        ASSERT_TRUE(store.openKey(nullptr, "Shared", key, corelib::kKeyWrite));
    }
    constexpr int kWriters = 4;
    constexpr int kValues = 25;
    pid_t children[kWriters];
    for (int w = 0; w < kWriters; ++w)
    {
        children[w] = ::fork();
        ASSERT_GE(children[w], 0);
        if (children[w] == 0)
        {
            corelib::RegistryStore store(dir.path());
            corelib::RegistryKey key;
            bool ok = store.openKey(nullptr, "Shared", key, corelib::kKeyWrite);
            // Names are unique per writer, for example w2v7 with the value 7, so no write may
            // replace another.
            for (int i = 0; ok && i < kValues; ++i)
                ok = store.writeDword(key, "w" + std::to_string(w) + "v" + std::to_string(i),
                                      static_cast<std::uint32_t>(i));
            ::_exit(ok ? 0 : 1);
        }
    }
    // Waits for each child by its own id, so the order in which they finish does not matter. The
    // child leaves through _exit, which skips destructors; otherwise it could remove the shared
    // folder or go on to run the remaining tests.
    for (const pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    corelib::RegistryStore store(dir.path());
    corelib::RegistryKey key;
    ASSERT_TRUE(store.openKey(nullptr, "Shared", key, corelib::kKeyRead));
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kValues; ++i)
        {
            // Starts outside the written range of 0 to 24, so a read that stores nothing cannot
            // look right.
            std::uint32_t value = 99;
            EXPECT_TRUE(store.readDword(key, "w" + std::to_string(w) + "v" + std::to_string(i), &value));
            EXPECT_EQ(value, static_cast<std::uint32_t>(i));
        }
}

// Values do not protect a key from deletion, but subkeys do.
TEST(RuntimeRegistryStore, KeysWithoutSubkeysAreDeleted)
{
    vqtest::TempDir dir("vq-registry");
    corelib::RegistryStore store(dir.path());
    corelib::RegistryKey dumps;
    ASSERT_TRUE(store.openKey(nullptr, "Software\\Dumps", dumps, corelib::kKeyWrite));
    corelib::RegistryKey mine;
    corelib::RegistryKey other;
    ASSERT_TRUE(store.openKey(&dumps, "mine.bin", mine, corelib::kKeyWrite));
    ASSERT_TRUE(store.openKey(&dumps, "other.bin", other, corelib::kKeyWrite));
    ASSERT_TRUE(store.writeDword(mine, "Flags", 1));

    EXPECT_TRUE(store.deleteKey(&dumps, "MINE.bin"));
    corelib::RegistryKey gone;
    EXPECT_FALSE(store.openKey(&dumps, "mine.bin", gone, corelib::kKeyRead));
    // The sibling is untouched, and the parent handle still works after one of its subkeys was
    // deleted.
    EXPECT_TRUE(store.openKey(&dumps, "other.bin", gone, corelib::kKeyRead));
    // A key that still has subkeys stays, and so does the root; a missing key is reported.
    EXPECT_FALSE(store.deleteKey(nullptr, "Software"));
    EXPECT_EQ(corelib::lastError(), corelib::kRegAccessDenied);
    EXPECT_FALSE(store.deleteKey(nullptr, ""));
    EXPECT_EQ(corelib::lastError(), corelib::kRegAccessDenied);
    EXPECT_FALSE(store.deleteKey(&dumps, "mine.bin"));
    EXPECT_EQ(corelib::lastError(), corelib::kRegNotFound);
    // The refused deletion of Software has left the keys below it in place.
    EXPECT_TRUE(store.openKey(nullptr, "Software\\Dumps", gone, corelib::kKeyRead));
}

// Both classes work on one file. The platform side takes UTF-8 strings and the runtime side
// UTF-16, so the accented texts also check the conversion in both directions.
TEST(RuntimeRegistryStore, IsTheMachineRegistrysStore)
{
    vqtest::TempDir dir("vq-registry");
    platform::Registry machine(dir / corelib::kRegistryFileName);
    ASSERT_TRUE(machine.writeString("SOFTWARE\\Korvan\\Product", "Folder", "/var/lib/v\u00e4rde"));
    corelib::RegistryStore store(dir.path());

    // What the server keeps reads through the runtime's helpers, and the other way round.
    corelib::RegistryKey key;
    // Forward and backward slashes may be mixed in a path.
    ASSERT_TRUE(store.openKey(nullptr, "software/korvan\\product", key, corelib::kKeyRead));
    char16_t text[32];
    std::uint32_t length = 0;
    ASSERT_TRUE(store.readString(key, "FOLDER", text, 32, &length));
    EXPECT_EQ(std::u16string(text), u"/var/lib/v\u00e4rde");
    ASSERT_TRUE(store.writeString(key, "Written", u"r\u00e9sum\u00e9"));
    ASSERT_TRUE(store.writeDword(key, "Count", 3));
    // The machine object was created before this write, so it must pick up changes made to the
    // file afterwards.
    EXPECT_EQ(machine.readString("Software\\Korvan\\Product", "Written"),
              std::optional<std::string>("r\u00e9sum\u00e9"));
    // A value of another type is no string to the server's readers.
    EXPECT_EQ(machine.readString("Software\\Korvan\\Product", "Count"), std::nullopt);

    // A key made without values exists for the runtime, and is no value to the server's readers.
    corelib::RegistryKey empty;
    // The two sides differ about a key without values: the runtime can open it again, while
    // keyExists on the platform side reports it as absent.
    ASSERT_TRUE(store.openKey(&key, "Empty", empty, corelib::kKeyWrite));
    EXPECT_FALSE(machine.keyExists("Software\\Korvan\\Product\\Empty"));
    EXPECT_EQ(machine.readString("Software\\Korvan\\Product\\Empty", ""), std::nullopt);
    corelib::RegistryKey again;
    EXPECT_TRUE(store.openKey(&key, "EMPTY", again, corelib::kKeyRead));
    // Another process's store, the machine's own object, sees what this one wrote.
    platform::Registry reopened(dir / corelib::kRegistryFileName);
    EXPECT_EQ(reopened.readString("software\\korvan\\product", "folder"),
              std::optional<std::string>("/var/lib/v\u00e4rde"));
    // This key holds values, so unlike Empty it exists for the platform side too.
    EXPECT_TRUE(reopened.keyExists("Software\\Korvan\\Product"));
}

}  // namespace
