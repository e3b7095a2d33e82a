/*
 * Checks nine unsigned values kept together with their running maximum, and the exact,
 * case-sensitive mapping between nine property names and their indexes. It also checks which
 * number each aggregation scope name gives.
 */
#include "rules/extended/Cardinality.h"

#include <gtest/gtest.h>

#include "rules/extended/AggregationScope.h"

namespace
{

TEST(Cardinality, StartsAtOneAndTracksTheLargestValue)
{
    vqr::threshold::Cardinality cardinality;
    for (auto value : cardinality.values)
        EXPECT_EQ(value, 1u);
    EXPECT_EQ(cardinality.maximum, 1u);

    // Rows (3, 5) and (4, 2), as the stored definition gives them.
    cardinality.set(3, 5);
    cardinality.set(4, 2);
    EXPECT_EQ(cardinality.values[3], 5u);
    EXPECT_EQ(cardinality.values[4], 2u);
    EXPECT_EQ(cardinality.maximum, 5u);

    // The maximum never falls back, as when a later row lowers a value.
    cardinality.set(3, 1);
    EXPECT_EQ(cardinality.values[3], 1u);
    EXPECT_EQ(cardinality.maximum, 5u);

    // Values compare unsigned.
    cardinality.set(0, 0x80000000u);
    // As a signed 32-bit number 0x80000000 would be negative and lose against 5.
    EXPECT_EQ(cardinality.maximum, 0x80000000u);
}

TEST(Cardinality, AnIndexOutsideTheNinePropertiesChangesNothing)
{
    vqr::threshold::Cardinality cardinality;
    const auto before = cardinality;
    cardinality.set(9, 7);
    // The largest possible index: a bounds check that first adds to the index, or reads it as
    // signed, would let it through.
    cardinality.set(std::size_t(-1), 7);
    EXPECT_EQ(cardinality, before);
}

TEST(Cardinality, PropertyNamesAreExact)
{
    struct Case
    {
        std::string_view name;
        std::optional<std::size_t> index;
    };
    const Case cases[] = {
        {"computerName", 0},
        {"ruleName", 1},
        {"process", 2},
        {"parentProcess", 3},
        {"module", 4},
        {"processCommandLine", 5},
        {"parentProcessCommandLine", 6},
        {"username", 7},
        {"category", 8},
        {"Username", std::nullopt},
        {"computername", std::nullopt},
        {" process", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(vqr::threshold::cardinalityPropertyIndex(c.name), c.index) << c.name;
        // Only a known name has an index to look up in reverse, and an empty optional must not be
        // dereferenced.
        if (c.index)
        {
            EXPECT_EQ(vqr::threshold::cardinalityPropertyName(*c.index), c.name);
        }
    }
    // 9 is the first index past the last property and gives an empty name instead of a read beyond
    // the table.
    EXPECT_EQ(vqr::threshold::cardinalityPropertyName(9), "");
}

TEST(AggregationScope, NamesAreExact)
{
    struct Case
    {
        std::string_view name;
        std::optional<std::int32_t> scope;
    };
    const Case cases[] = {
        {"Process", 1},
        {"ParentProcess", 2},
        {"Computer", 3},
        {"process", std::nullopt},
        {"Computers", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto scope = vqr::aggregationScopeFromName(c.name);
        // Has to be an ASSERT: if only the function found a scope, *c.scope below would read an
        // empty optional.
        ASSERT_EQ(scope.has_value(), c.scope.has_value()) << c.name;
        if (scope)
        {
            // Compared as numbers, so reordering the scope enumerators fails here.
            EXPECT_EQ(static_cast<std::int32_t>(*scope), *c.scope) << c.name;
        }
    }
}

}  // namespace
