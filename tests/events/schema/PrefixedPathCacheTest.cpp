#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "events/model/PrefixedPath.h"
#include "events/schema/PathTable.h"
#include "events/schema/PrefixedPathCache.h"
#include "events/schema/StringTable.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace prefixed_path_cache_test
{

using bundle::PathTable;
using bundle::PrefixedPathCache;
using bundle::StringTable;
using events::PrefixedPath;

void addEntry(pbEvents::EventLog& bundle, std::uint32_t parent, std::uint32_t string)
{
    pbEvents::PathEntry* entry = bundle.add_pathentries();
    entry->set_parentid(parent);
    entry->set_stringid(string);
}

// Windows and Linux kinds, mixed case, an error text, a component without text, an alternate data
// stream and a chain past the length limit: every id 0..330 and kNoPath.
struct Tables
{
    Tables()
    {
        bundle.add_strings("\\Windows");                   // 1
        bundle.add_strings("\\System32\\CMD.exe");         // 2
        bundle.add_strings("/usr/Bin");                    // 3
        bundle.add_strings("/Tool.SH");                    // 4
        bundle.add_strings("\xff");                        // 5: fails to convert, empty
        bundle.add_strings("\\File.Txt:Stream");           // 6
        bundle.add_strings("\\" + std::string(588, 'x'));  // 7: 589 units
        // Past the Linux kinds, so that entries may hang under them.
        bundle.set_minpathid(300);
        addEntry(bundle, 5, 1);             // 300 windows
        addEntry(bundle, 300, 2);           // 301 windows\system32\cmd.exe
        addEntry(bundle, 256, 3);           // 302 /usr/Bin (unprefixed Linux kind: kept as it is)
        addEntry(bundle, 302, 4);           // 303
        addEntry(bundle, 260, 4);           // 304 a prefixed Linux kind keeps its case, drops the separator
        addEntry(bundle, 300, 5);           // 305 empty component
        addEntry(bundle, 305, 6);           // 306
        addEntry(bundle, 300, 0xFFFFFFFF);  // 307 #ERR
        addEntry(bundle, 5, 7);             // 308 589 units
        addEntry(bundle, 308, 1);           // 309 past the limit
        addEntry(bundle, 309, 2);           // 310 below one past the limit
        addEntry(bundle, 0, 2);             // 311 unprefixed kind
        strings = StringTable::fromBundle(bundle);
        paths = PathTable::fromBundle(bundle, strings);
    }

    pbEvents::EventLog bundle;
    StringTable strings;
    PathTable paths;
};

std::vector<std::uint32_t> everyId()
{
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 0; id <= 330; ++id)
        ids.push_back(id);
    ids.push_back(PathTable::kNoPath);
    return ids;
}

// What the cache gave against what the table gives, field by field: the views are offsets and must
// come out the same as well.
void expectSameAsTable(const Tables& tables, PrefixedPathCache& cache, std::uint32_t id, const std::string& round)
{
    const std::optional<PrefixedPath> expected = tables.paths.resolvePrefixed(id, tables.strings);
    PrefixedPath path(7, u"left alone");
    ASSERT_EQ(cache.resolve(tables.paths, tables.strings, id, path), expected.has_value()) << round << " id " << id;
    const PrefixedPath& want = expected ? *expected : PrefixedPath(7, u"left alone");
    EXPECT_EQ(path.kind, want.kind) << round << " id " << id;
    EXPECT_EQ(path.relativePathString(), want.relativePathString()) << round << " id " << id;
    EXPECT_EQ(path.fileName(), want.fileName()) << round << " id " << id;
    EXPECT_EQ(path.extension(), want.extension()) << round << " id " << id;
}

TEST(PrefixedPathCacheTest, GivesWhatTheTableGivesOnFirstAndLaterLookups)
{
    const Tables tables;
    PrefixedPathCache cache;
    for (const std::string round : {"first", "second", "third"})
        for (std::uint32_t id : everyId())
            expectSameAsTable(tables, cache, id, round);
    // Backwards as well: a later id first must not disturb an earlier one.
    PrefixedPathCache backwards;
    const std::vector<std::uint32_t> ids = everyId();
    for (auto id = ids.rbegin(); id != ids.rend(); ++id)
        expectSameAsTable(tables, backwards, *id, "backwards");
    for (std::uint32_t id : ids)
        expectSameAsTable(tables, backwards, id, "after backwards");
    // Entries 300..308 and 311 resolve (308 with 589 units); 309 and 310 do not.
    EXPECT_EQ(cache.cachedCount(), 10u);
}

TEST(PrefixedPathCacheTest, PastItsBudgetResolvesEachTimeAndStillGivesTheSamePaths)
{
    const Tables tables;
    // Room for "windows" (7 units) and the 589-unit text is too much.
    PrefixedPathCache cache(10);
    for (const std::string round : {"first", "second"})
        for (std::uint32_t id : everyId())
            expectSameAsTable(tables, cache, id, round);
    EXPECT_LE(cache.cachedUnits(), 10u);
    EXPECT_GE(cache.cachedCount(), 1u);
}

TEST(PrefixedPathCacheTest, AfterAClearTheNextTablesPathsAreGiven)
{
    const Tables first;
    PrefixedPathCache cache;
    for (std::uint32_t id : everyId())
        expectSameAsTable(first, cache, id, "first table");

    // The same ids name other texts, and fewer of them exist.
    pbEvents::EventLog other;
    other.add_strings("\\Program Files");
    other.add_strings("\\App.DLL");
    other.set_minpathid(300);
    addEntry(other, 3, 1);    // 300
    addEntry(other, 300, 2);  // 301
    const StringTable strings = StringTable::fromBundle(other);
    const PathTable paths = PathTable::fromBundle(other, strings);
    cache.clear();
    EXPECT_EQ(cache.cachedCount(), 0u);
    EXPECT_EQ(cache.cachedUnits(), 0u);
    PrefixedPath path;
    ASSERT_TRUE(cache.resolve(paths, strings, 301, path));
    EXPECT_EQ(path.kind, 3u);
    EXPECT_EQ(path.relativePathString(), u"program files\\app.dll");
    EXPECT_EQ(path.extension(), u"dll");
    EXPECT_FALSE(cache.resolve(paths, strings, 302, path));
    EXPECT_FALSE(cache.resolve(paths, strings, 306, path));
}

}  // namespace prefixed_path_cache_test
