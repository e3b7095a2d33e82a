#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "events/schema/PathTable.h"
#include "events/schema/StringTable.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace
{

using bundle::PathEntryNote;
using bundle::PathTable;
using bundle::ResolvedPath;
using bundle::StringTable;

void addEntry(pbEvents::EventLog& bundle, std::optional<std::uint32_t> parent, std::optional<std::uint32_t> string)
{
    pbEvents::PathEntry* entry = bundle.add_pathentries();
    if (parent)
        entry->set_parentid(*parent);
    if (string)
        entry->set_stringid(*string);
}

TEST(PathTableTest, BuildsPathsUnderLocationKindsWithDefaultMinPathId)
{
    pbEvents::EventLog bundle;
    bundle.add_strings("\\Windows");
    bundle.add_strings("\\notepad.exe");
    addEntry(bundle, 5, 1);   // 64
    addEntry(bundle, 64, 2);  // 65
    const StringTable strings = StringTable::fromBundle(bundle);
    const PathTable paths = PathTable::fromBundle(bundle, strings);

    EXPECT_EQ(paths.minPathId(), 64u);
    EXPECT_EQ(paths.resolve(63, strings), (ResolvedPath{63, u""}));
    EXPECT_EQ(paths.resolve(0, strings), (ResolvedPath{0, u""}));
    EXPECT_EQ(paths.resolve(64, strings), (ResolvedPath{5, u"\\Windows"}));
    EXPECT_EQ(paths.resolve(65, strings), (ResolvedPath{5, u"\\Windows\\notepad.exe"}));
    EXPECT_EQ(paths.resolve(66, strings), std::nullopt);
    EXPECT_EQ(paths.resolve(PathTable::kNoPath, strings), std::nullopt);

    const auto prefixed = paths.resolvePrefixed(65, strings);
    ASSERT_TRUE(prefixed);
    EXPECT_EQ(prefixed->kind, 5u);
    EXPECT_EQ(prefixed->relativePath(), u"windows\\notepad.exe");
    EXPECT_FALSE(paths.resolvePrefixed(66, strings));
}

TEST(PathTableTest, RejectedEntriesTakeNoIdAndAreReported)
{
    pbEvents::EventLog bundle;
    bundle.set_minpathid(10);
    bundle.add_strings("\\a");
    bundle.add_strings("\\b");
    addEntry(bundle, 1, std::nullopt);  // #0 no stringId
    addEntry(bundle, std::nullopt, 1);  // #1 no parentId
    addEntry(bundle, 10, 1);            // #2 parent equals its own would-be id
    addEntry(bundle, 2, 0);             // #3 string id 0
    addEntry(bundle, 2, 3);             // #4 string id beyond the table
    addEntry(bundle, 2, 1);             // #5 accepted: id 10
    addEntry(bundle, 10, 0xFFFFFFFF);   // #6 accepted with "#ERR": id 11
    addEntry(bundle, 12, 2);            // #7 parent not yet accepted
    addEntry(bundle, 11, 2);            // #8 accepted: id 12
    const StringTable strings = StringTable::fromBundle(bundle);
    const PathTable paths = PathTable::fromBundle(bundle, strings);

    EXPECT_EQ(paths.acceptedCount(), 3u);
    const std::vector<std::pair<std::size_t, PathEntryNote>> expected = {
        {0, PathEntryNote::InvalidEntry},    {1, PathEntryNote::InvalidEntry},    {2, PathEntryNote::InvalidParent},
        {3, PathEntryNote::UnknownStringId}, {4, PathEntryNote::UnknownStringId}, {6, PathEntryNote::ErrorText},
        {7, PathEntryNote::InvalidParent},
    };
    ASSERT_EQ(paths.reports().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(paths.reports()[i].entryIndex, expected[i].first) << i;
        EXPECT_EQ(paths.reports()[i].note, expected[i].second) << i;
    }
    EXPECT_EQ(paths.resolve(10, strings), (ResolvedPath{2, u"\\a"}));
    EXPECT_EQ(paths.resolve(12, strings), (ResolvedPath{2, u"\\a#ERR\\b"}));
}

TEST(PathTableTest, AssembledTextIsLimitedTo590Units)
{
    StringTable strings;
    strings.add(std::string(589, 'x'));
    strings.add("y");
    strings.add("zz");
    PathTable paths;
    ASSERT_TRUE(paths.add(0, 1, strings));   // 64: 589 units
    ASSERT_TRUE(paths.add(64, 2, strings));  // 65: 590 units
    ASSERT_TRUE(paths.add(64, 3, strings));  // 66: 591 units

    const auto exact = paths.resolve(65, strings);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->text.size(), 590u);
    EXPECT_EQ(paths.resolve(66, strings), std::nullopt);
}

TEST(PathTableTest, VeryDeepChainResolvesWithoutRecursion)
{
    // A chain as long as the table, every link with an empty-looking text except the leaf: a
    // recursive walk would need a stack frame per entry.
    StringTable strings;
    strings.add("\\leaf");
    strings.add(std::string("\0", 1));  // converts to the empty text
    PathTable paths;
    constexpr std::uint32_t kDepth = 500'000;
    ASSERT_TRUE(paths.add(7, 2, strings));
    for (std::uint32_t i = 1; i < kDepth; ++i)
        ASSERT_TRUE(paths.add(64 + i - 1, 2, strings));
    ASSERT_TRUE(paths.add(64 + kDepth - 1, 1, strings));

    EXPECT_EQ(paths.resolve(64 + kDepth, strings), (ResolvedPath{7, u"\\leaf"}));
}

TEST(PathTableTest, LookupsCostTheirOwnLengthWhateverTheChain)
{
    // A bundle can name the end of a chain as long as its path table in every record. The work of a
    // lookup is the number of texts it appends: bounded by the text limit, not by the chain.
    StringTable strings;
    strings.add("x");                   // 1
    strings.add(std::string("\0", 1));  // 2: converts to the empty text
    strings.add("\\leaf");              // 3
    constexpr std::uint32_t kDepth = 50'000;

    PathTable letters;
    ASSERT_TRUE(letters.add(4, 1, strings));
    for (std::uint32_t i = 1; i < kDepth; ++i)
        ASSERT_TRUE(letters.add(64 + i - 1, 1, strings));
    const std::uint32_t lastWithin = 64 + PathTable::kMaxPathUnits - 1;
    EXPECT_EQ(letters.componentCount(lastWithin), PathTable::kMaxPathUnits);
    EXPECT_EQ(letters.resolve(lastWithin, strings), (ResolvedPath{4, std::u16string(PathTable::kMaxPathUnits, u'x')}));
    // Past the limit the chain is refused when it is built, once, where it crosses the limit; every
    // entry below keeps its id and costs a lookup nothing.
    ASSERT_EQ(letters.reports().size(), 1u);
    EXPECT_EQ(letters.reports()[0].entryIndex, PathTable::kMaxPathUnits);
    EXPECT_EQ(letters.reports()[0].note, PathEntryNote::TextTooLong);
    EXPECT_EQ(letters.acceptedCount(), kDepth);
    EXPECT_EQ(letters.componentCount(lastWithin + 1), 0u);
    EXPECT_EQ(letters.componentCount(64 + kDepth - 1), 0u);
    EXPECT_EQ(letters.resolve(64 + kDepth - 1, strings), std::nullopt);

    // Components without text are passed over: the end of a chain of them costs one text.
    PathTable empties;
    ASSERT_TRUE(empties.add(4, 2, strings));
    for (std::uint32_t i = 1; i < kDepth; ++i)
        ASSERT_TRUE(empties.add(64 + i - 1, 2, strings));
    ASSERT_TRUE(empties.add(64 + kDepth - 1, 3, strings));
    ASSERT_TRUE(empties.add(64 + kDepth, 2, strings));
    EXPECT_EQ(empties.componentCount(64 + kDepth - 1), 0u);
    EXPECT_EQ(empties.resolve(64 + kDepth - 1, strings), (ResolvedPath{4, u""}));
    EXPECT_EQ(empties.componentCount(64 + kDepth + 1), 1u);
    EXPECT_EQ(empties.resolve(64 + kDepth + 1, strings), (ResolvedPath{4, u"\\leaf"}));
    EXPECT_TRUE(empties.reports().empty());
}

TEST(PathTableTest, MinPathIdNearTheTopDoesNotWrap)
{
    StringTable strings;
    strings.add("\\x");
    PathTable paths(0xFFFFFFFE);
    ASSERT_TRUE(paths.add(3, 1, strings));            // id 0xFFFFFFFE
    EXPECT_FALSE(paths.add(0xFFFFFFFF, 1, strings));  // would-be id 0xFFFFFFFF: not below it
    EXPECT_EQ(paths.resolve(0xFFFFFFFE, strings), (ResolvedPath{3, u"\\x"}));
    EXPECT_EQ(paths.resolve(0xFFFFFFFF, strings), std::nullopt);
    EXPECT_EQ(paths.resolve(5, strings), (ResolvedPath{5, u""}));
}

TEST(PathTableTest, MinPathIdIsReadUnsigned)
{
    pbEvents::EventLog bundle;
    bundle.set_minpathid(-2);  // 0xFFFFFFFE on the wire of an unsigned reader
    const StringTable strings = StringTable::fromBundle(bundle);
    EXPECT_EQ(PathTable::fromBundle(bundle, strings).minPathId(), 0xFFFFFFFEu);
}

}  // namespace
