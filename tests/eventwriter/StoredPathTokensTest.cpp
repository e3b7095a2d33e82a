/*
 * Checks an in-memory map from a path text plus its file-or-directory flag to a database id; no
 * database takes part. A caller reads the generation before it looks a name up and hands it back
 * together with the id, so that the set can drop an answer which a purge has overtaken. A purge
 * and the two size bounds empty the whole set, while forget removes a single name.
 */
#include "eventwriter/StoredPathTokens.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{

// Widens byte by byte, which is right for ASCII text only; the callers pass digits and an 'n'
// prefix.
std::u16string storedPathTokensText(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

}  // namespace

TEST(StoredPathTokensTest, ANameIsFoundOnlyUnderItsOwnKindAndExactText)
{
    eventwriter::StoredPathTokens stored;
    stored.add(u"tool.exe", true, 10, stored.generation());
    stored.add(u"c:\\tools\\", false, 20, stored.generation());
    // The same text as a directory is another row.
    stored.add(u"tool.exe", false, 30, stored.generation());
    EXPECT_EQ(stored.size(), 3u);

    const struct
    {
        std::u16string text;
        bool isFile;
        std::optional<std::int32_t> id;
    } cases[] = {
        {u"tool.exe", true, 10},
        {u"tool.exe", false, 30},
        {u"c:\\tools\\", false, 20},
        {u"c:\\tools\\", true, {}},
        {u"Tool.exe", true, {}},
        {u"tool.exe ", true, {}},
        {u"", true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stored.find(c.text, c.isFile), c.id) << c.text.size() << " units, file " << c.isFile;

    stored.forget(u"tool.exe", true);
    EXPECT_FALSE(stored.find(u"tool.exe", true));
    EXPECT_EQ(stored.find(u"tool.exe", false), 30);
    EXPECT_EQ(stored.size(), 2u);
    // An id the database never hands out is not kept.
    stored.add(u"none.dll", true, -1, stored.generation());
    EXPECT_FALSE(stored.find(u"none.dll", true));
}

TEST(StoredPathTokensTest, ThePurgeEmptiesTheSetAndANameLearnedBeforeItIsNotKept)
{
    eventwriter::StoredPathTokens stored;
    stored.add(u"a.dll", true, 1, stored.generation());
    // Plays a look-up that read the generation and was then overtaken by the purge before it had
    // its id.
    const std::uint64_t before = stored.generation();
    stored.onPurgeStart();
    EXPECT_FALSE(stored.find(u"a.dll", true));
    // A look-up that began before the purge started, or before it ended, keeps nothing.
    stored.add(u"b.dll", true, 2, before);
    // Start and completion must each move the generation on: this value, read between the two, is
    // already stale when c.dll is added.
    const std::uint64_t during = stored.generation();
    stored.onPurgeComplete(0);
    stored.add(u"c.dll", true, 3, during);
    EXPECT_FALSE(stored.find(u"b.dll", true));
    EXPECT_FALSE(stored.find(u"c.dll", true));
    EXPECT_EQ(stored.size(), 0u);
    stored.add(u"d.dll", true, 4, stored.generation());
    EXPECT_EQ(stored.find(u"d.dll", true), 4);
}

TEST(StoredPathTokensTest, TheSetStartsAgainEmptyPastItsBounds)
{
    eventwriter::StoredPathTokens byCount;
    for (std::size_t i = 0; i < eventwriter::StoredPathTokens::kMaxNames; ++i)
        byCount.add(storedPathTokensText("n" + std::to_string(i)), true, static_cast<std::int32_t>(i),
                    byCount.generation());
    EXPECT_EQ(byCount.size(), eventwriter::StoredPathTokens::kMaxNames);
    // The set is exactly full here, so this add first empties it and then keeps its own name,
    // which leaves one.
    byCount.add(u"last", false, 1, byCount.generation());
    EXPECT_EQ(byCount.size(), 1u);
    EXPECT_EQ(byCount.find(u"last", false), 1);

    // Long directories fill the text bound long before the count.
    eventwriter::StoredPathTokens byText;
    const std::size_t width = 330;
    // One name more than the bound divides into, so the total passes it: a bound of 1000 units
    // would give 3 + 1 names with 1320 units. The add that crosses the bound is still kept, and
    // the one after it starts afresh.
    const std::size_t fit = eventwriter::StoredPathTokens::kMaxUnits / width + 1;
    for (std::size_t i = 0; i < fit; ++i)
    {
        std::u16string name(width, u'x');
        const std::u16string number = storedPathTokensText(std::to_string(i));
        // Overwrites units in place, so the names differ while each keeps its 330 units.
        name.replace(0, number.size(), number);
        byText.add(name, false, static_cast<std::int32_t>(i), byText.generation());
    }
    EXPECT_EQ(byText.size(), fit);
    byText.add(u"short\\", false, 7, byText.generation());
    EXPECT_EQ(byText.size(), 1u);
}
