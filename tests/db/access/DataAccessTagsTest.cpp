#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/access/DataAccessCore.h"
#include "db/access/IObjectTagsData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

class DataAccessTags : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM tags; DELETE FROM object_tags; DELETE FROM tags_localization; DELETE FROM action_history");
        actor.user = boost::uuids::uuid{
            {0x6B, 0xA7, 0xB8, 0x10, 0x9D, 0xAD, 0x11, 0xD1, 0x80, 0xB4, 0x00, 0xC0, 0x4F, 0xD4, 0x30, 0xC8}};
        actor.markWritten = [this] { ++written; };
    }

    int written = 0;
    da::AuditActor actor;
};

TEST_F(DataAccessTags, AttachingRecordsOnlyNewBindingsAndDetachingMatchesTheLocalizedName)
{
    auto data = make();
    data.core().setLanguageId(3);
    ASSERT_TRUE(data.area<da::IObjectTagsData>()->attachTagsToObject({"Critical", "Lab"}, 41,
                                                                     ah::DatabaseObjectType::Computer, &actor));
    ASSERT_TRUE(data.area<da::IObjectTagsData>()->attachTagsToObject({"Critical"}, 41, ah::DatabaseObjectType::Computer,
                                                                     &actor));
    EXPECT_EQ(query("SELECT object_id, object_type, operation FROM action_history ORDER BY id"),
              "41\t3\t90\n41\t3\t90\n");
    EXPECT_EQ(written, 1);

    query("INSERT INTO tags_localization (tag_id, language, text) SELECT id, 3, 'Kritisch' FROM tags WHERE name = "
          "'Critical'");
    const da::TagDataById tags =
        data.area<da::IObjectTagsData>()->getTagDataForObject(41, ah::DatabaseObjectType::Computer);
    ASSERT_EQ(tags.size(), 2u);
    std::vector<std::string> texts;
    for (const auto& [id, tag] : tags)
        texts.push_back(tag.name + "/" + tag.localizedName.value_or("-"));
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Critical/Kritisch", "Lab/-"}));

    // The console may name a tag as it shows it; a name the object does not carry changes nothing.
    ASSERT_TRUE(data.area<da::IObjectTagsData>()->detachTagsFromObject({"Kritisch", "Absent"}, 41,
                                                                       ah::DatabaseObjectType::Computer, &actor));
    EXPECT_EQ(data.area<da::IObjectTagsData>()->getTagsForObject(41, ah::DatabaseObjectType::Computer),
              std::vector<std::string>{"Lab"});
    EXPECT_EQ(query("SELECT COUNT(*) FROM action_history WHERE operation = 91"), "1\n");
}

TEST_F(DataAccessTags, RemovingATagEndsEveryBindingAndTellsWhetherExecutablesCarriedIt)
{
    auto data = make();
    query("INSERT INTO tags (id, name) VALUES (5, 'OnComputers'), (6, 'Mixed');"
          "INSERT INTO object_tags (tag_id, object_id, object_type) VALUES (5, 41, 3), (5, 42, 3), (6, 41, 3), "
          "(6, 9, 0), (6, 7, 5)");
    EXPECT_EQ(data.area<da::IObjectTagsData>()->getTagObjectCount(6),
              (std::vector<da::TagObjectCount>{{ah::DatabaseObjectType::Executable, 1},
                                               {ah::DatabaseObjectType::Computer, 1},
                                               {ah::DatabaseObjectType::Rule, 1}}));

    const std::optional<da::RemovedTag> onComputers = data.area<da::IObjectTagsData>()->removeTag(5, &actor);
    ASSERT_TRUE(onComputers);
    EXPECT_FALSE(onComputers->executablesBound);
    const std::optional<da::RemovedTag> mixed = data.area<da::IObjectTagsData>()->removeTag(6, &actor);
    ASSERT_TRUE(mixed);
    EXPECT_TRUE(mixed->executablesBound);
    EXPECT_EQ(query("SELECT COUNT(*) FROM object_tags"), "0\n");
    EXPECT_EQ(query("SELECT second_id, object_type, COUNT(*) FROM action_history WHERE operation = 91 "
                    "GROUP BY second_id, object_type ORDER BY second_id, object_type"),
              "5\t3\t2\n6\t0\t1\n6\t3\t1\n6\t5\t1\n");
    EXPECT_TRUE(data.area<da::IObjectTagsData>()->getObjectsBoundToTag(6).empty());

    // A tag is named again after its removal: the stored tag takes new bindings.
    ASSERT_TRUE(
        data.area<da::IObjectTagsData>()->attachTagsToObject({"Mixed"}, 43, ah::DatabaseObjectType::Computer, nullptr));
    EXPECT_EQ(data.area<da::IObjectTagsData>()->getObjectsBoundToTag(6),
              (std::vector<da::GenericObjectReference>{{43, ah::DatabaseObjectType::Computer}}));
}

}  // namespace
