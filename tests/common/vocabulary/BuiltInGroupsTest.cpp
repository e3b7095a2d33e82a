#include "common/vocabulary/groups/BuiltInGroups.h"

#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <gtest/gtest.h>

namespace
{

TEST(BuiltInGroupsTest, NamesAndUuidsInTextForm)
{
    struct Case
    {
        const utils::BuiltInGroup& group;
        std::u16string name;
        std::string uuidText;
    };
    const Case cases[] = {
        {utils::builtInGroupAll, u"All", "00000000-0000-0000-7001-000000000001"},
        {utils::builtInGroupLostAndFound, u"Lost & Found", "00000000-0000-0000-7001-000000000002"},
        {utils::builtInGroupUnmanaged, u"Unmanaged", "0ca0614c-f6d2-4948-b79c-597f9d8e4549"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.group.name, c.name);
        EXPECT_EQ(boost::uuids::to_string(c.group.uuid), c.uuidText);
        EXPECT_TRUE(utils::isBuiltInGroup(boost::uuids::string_generator()(c.uuidText)));
    }
    EXPECT_EQ(utils::builtInGroupLostAndFound.name.size(), 12u);
}

TEST(BuiltInGroupsTest, OtherByteOrderIsNoBuiltInGroup)
{
    // The "Unmanaged" UUID with its first three groups byte-swapped, as a little-endian GUID would be.
    EXPECT_FALSE(utils::isBuiltInGroup(boost::uuids::string_generator()("4c61a00c-d2f6-4849-b79c-597f9d8e4549")));
    EXPECT_FALSE(utils::isBuiltInGroup(boost::uuids::string_generator()("00000000-0000-0000-7001-000000000003")));
}

}  // namespace
