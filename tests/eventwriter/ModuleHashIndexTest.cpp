/*
 * Checks an index that finds one entry by either of two hashes, SHA-1 or SHA-256, and merges
 * entries once a key shows that they describe the same module. The tables of cases build a small
 * index, run one lookup or upsert, and then look at the size, the data and the full key of the
 * entry. Lookups can change the index, so the order of calls within a case matters.
 */
#include "eventwriter/ModuleHashIndex.h"

#include <gtest/gtest.h>

#include <memory_resource>
#include <optional>
#include <string>
#include <vector>

namespace
{

using Sha1 = utils::UniqueModuleIdentifier::Sha1Digest;
using Sha256 = utils::UniqueModuleIdentifier::Sha256Digest;

// Repeats one byte through the whole digest, so the tests can name a hash by a single number such
// as A1.
Sha1 sha1Of(std::uint8_t fill)
{
    Sha1 digest{};
    digest.fill(fill);
    return digest;
}

Sha256 sha256Of(std::uint8_t fill)
{
    Sha256 digest{};
    digest.fill(fill);
    return digest;
}

// Builds a key from fill bytes. An empty optional leaves that hash absent, which is not the same
// as a digest of zeros.
utils::UniqueModuleIdentifier keyOf(std::optional<std::uint8_t> sha1, std::optional<std::uint8_t> sha256)
{
    utils::UniqueModuleIdentifier key;
    if (sha1)
        key.sha1 = sha1Of(*sha1);
    if (sha256)
        key.sha256 = sha256Of(*sha256);
    return key;
}

using Index = eventwriter::ModuleHashIndex<std::string>;

}  // namespace

// The lookup does more than search: given both hashes it completes the entry it finds and removes
// a second entry of the same module. The table fixes which entry survives and which hash wins.
TEST(ModuleHashIndexTest, FindReconciledFollowsTheMergeRules)
{
    struct Entry
    {
        std::optional<std::uint8_t> sha1;
        std::optional<std::uint8_t> sha256;
        std::string name;
    };
    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
        std::optional<std::uint8_t> keySha1;
        std::optional<std::uint8_t> keySha256;
        // Empty when the lookup should return null, in which case the two expected fills below are
        // not looked at.
        std::optional<std::string> found;
        std::size_t sizeAfter;
        // The full key the found entry holds afterwards (by its SHA-1 and SHA-256 fill).
        std::optional<std::uint8_t> foundSha1After;
        std::optional<std::uint8_t> foundSha256After;
    };
    // In the first case X holds A1 and Y holds B2. The key {A1, B2} ties them together, so Y is
    // erased, X takes over B2 and the size falls from 2 to 1. A key with A1 alone cannot reach an
    // entry that holds only B2, since nothing links the two hashes yet.
    const std::vector<Case> cases = {
        {"both hashes on two entries: the SHA-256 one goes, the SHA-1 one is completed",
         {{0xA1, std::nullopt, "X"}, {std::nullopt, 0xB2, "Y"}},
         0xA1,
         0xB2,
         "X",
         1,
         0xA1,
         0xB2},
        {"SHA-256 only, entry holds both", {{0xA1, 0xB2, "X"}}, std::nullopt, 0xB2, "X", 1, 0xA1, 0xB2},
        {"SHA-1 only, entry holds both", {{0xA1, 0xB2, "X"}}, 0xA1, std::nullopt, "X", 1, 0xA1, 0xB2},
        {"SHA-1 only, the module's entry holds only its SHA-256",
         {{std::nullopt, 0xB2, "Y"}},
         0xA1,
         std::nullopt,
         std::nullopt,
         1,
         std::nullopt,
         std::nullopt},
        {"both hashes, only the SHA-256 entry exists: it takes the SHA-1",
         {{std::nullopt, 0xB2, "Y"}},
         0xA1,
         0xB2,
         "Y",
         1,
         0xA1,
         0xB2},
        {"both hashes, the SHA-1 entry holds another SHA-256: it takes the key's",
         {{0xA1, 0xC3, "X"}},
         0xA1,
         0xB2,
         "X",
         1,
         0xA1,
         0xB2},
        {"both hashes lead to the same entry", {{0xA1, 0xB2, "X"}, {0xA5, 0xB5, "Z"}}, 0xA1, 0xB2, "X", 2, 0xA1, 0xB2},
        {"a key with neither hash finds nothing",
         {{0xA1, 0xB2, "X"}},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         1,
         std::nullopt,
         std::nullopt},
        {"unknown hashes find nothing", {{0xA1, 0xB2, "X"}}, 0xA9, 0xB9, std::nullopt, 1, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Has to be declared before the index, which allocates from it, so that it is destroyed
        // after the index.
        std::pmr::monotonic_buffer_resource arena;
        Index index(&arena);
        for (const Entry& entry : c.entries)
            ASSERT_TRUE(index.insert(keyOf(entry.sha1, entry.sha256), entry.name));

        // This call may erase or complete entries, so the size is read only afterwards.
        Index::Entry* found = index.findReconciled(keyOf(c.keySha1, c.keySha256));
        // Stops the case on a mismatch, because the lines below dereference both the pointer and
        // the expected name.
        ASSERT_EQ(found != nullptr, c.found.has_value());
        EXPECT_EQ(index.size(), c.sizeAfter);
        if (!found)
            continue;
        EXPECT_EQ(found->data, *c.found);
        EXPECT_EQ(found->key, keyOf(c.foundSha1After, c.foundSha256After));
        // The completed entry is now found by either of its hashes alone.
        if (c.foundSha1After)
        {
            // Comparing pointers shows that the hash leads to the very same entry and not to a
            // copy with equal data.
            EXPECT_EQ(index.findReconciled(keyOf(c.foundSha1After, std::nullopt)), found);
        }
        if (c.foundSha256After)
        {
            EXPECT_EQ(index.findReconciled(keyOf(std::nullopt, c.foundSha256After)), found);
        }
    }
}

// An insert is refused if either hash is already taken, even when the other one is new.
TEST(ModuleHashIndexTest, NoTwoEntriesShareAHash)
{
    Index index;
    EXPECT_TRUE(index.insert(keyOf(0xA1, 0xB2), "X"));
    EXPECT_FALSE(index.insert(keyOf(0xA1, std::nullopt), "same SHA-1"));
    EXPECT_FALSE(index.insert(keyOf(std::nullopt, 0xB2), "same SHA-256"));
    EXPECT_FALSE(index.insert(keyOf(0xA7, 0xB2), "other SHA-1, same SHA-256"));
    // Succeeds only if the refused insert of {A7, B2} just above left no trace of A7 behind.
    EXPECT_TRUE(index.insert(keyOf(0xA7, std::nullopt), "other module"));
    EXPECT_EQ(index.size(), 2u);
}

// An upsert replaces the data of an entry reached by either hash, and adds an entry only when
// neither hash is known.
TEST(ModuleHashIndexTest, UpsertOverwritesTheEntryFoundByEitherHash)
{
    struct Case
    {
        const char* what;
        std::optional<std::uint8_t> keySha1;
        std::optional<std::uint8_t> keySha256;
        std::string expectedData;  // of the entry that holds SHA-1 A1
        std::size_t sizeAfter;
    };
    // The index starts with one entry {A1, B2} = "old".
    const std::vector<Case> cases = {
        {"SHA-1 alone", 0xA1, std::nullopt, "new", 1},
        {"SHA-256 alone", std::nullopt, 0xB2, "new", 1},
        {"both hashes", 0xA1, 0xB2, "new", 1},
        {"a new module is added", 0xA9, std::nullopt, "old", 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Index index;
        ASSERT_TRUE(index.insert(keyOf(0xA1, 0xB2), "old"));
        index.upsert(keyOf(c.keySha1, c.keySha256), "new");
        EXPECT_EQ(index.size(), c.sizeAfter);
        Index::Entry* entry = index.findReconciled(keyOf(0xA1, std::nullopt));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->data, c.expectedData);
        // The full key must survive an upsert that named only one hash. With A1 alone, for
        // example, B2 stays in the entry.
        EXPECT_EQ(entry->key, keyOf(0xA1, 0xB2));
    }
}

// An upsert has to apply the same merge as a lookup. If it updated just one of the two entries,
// the other hash would still lead to outdated data.
TEST(ModuleHashIndexTest, UpsertWithBothHashesReconcilesTwoEntriesOfOneModule)
{
    // The module was known by its SHA-1 in one entry and by its SHA-256 in another.
    Index index;
    ASSERT_TRUE(index.insert(keyOf(0xA1, std::nullopt), "by SHA-1"));
    ASSERT_TRUE(index.insert(keyOf(std::nullopt, 0xB2), "by SHA-256"));
    index.upsert(keyOf(0xA1, 0xB2), "new");
    ASSERT_EQ(index.size(), 1u);
    // Both hashes must now lead to the merged entry with the new data, not to what either old
    // entry held.
    for (const auto& key : {keyOf(0xA1, std::nullopt), keyOf(std::nullopt, 0xB2)})
    {
        Index::Entry* entry = index.findReconciled(key);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->data, "new");
        EXPECT_EQ(entry->key, keyOf(0xA1, 0xB2));
    }
}

// The entry has no SHA-1 at all, so the upsert must find it through its SHA-256 instead of adding
// a second one.
TEST(ModuleHashIndexTest, UpsertOfAnEntryKnownOnlyBySha256OverwritesIt)
{
    Index index;
    ASSERT_TRUE(index.insert(keyOf(std::nullopt, 0xB2), "old"));
    index.upsert(keyOf(std::nullopt, 0xB2), "new");
    ASSERT_EQ(index.size(), 1u);
    EXPECT_EQ(index.findReconciled(keyOf(std::nullopt, 0xB2))->data, "new");
}

// An entry with two hashes can be reached in two ways, and erasing it must close both.
TEST(ModuleHashIndexTest, EraseRemovesFromBothIndexes)
{
    Index index;
    ASSERT_TRUE(index.insert(keyOf(0xA1, 0xB2), "X"));
    index.erase(index.findReconciled(keyOf(0xA1, std::nullopt)));
    EXPECT_TRUE(index.empty());
    EXPECT_EQ(index.findReconciled(keyOf(std::nullopt, 0xB2)), nullptr);
    // The hash must be free again. A leftover in the SHA-256 index would make this insert fail.
    EXPECT_TRUE(index.insert(keyOf(std::nullopt, 0xB2), "again"));
}
