// Reading an object's comments, with the fakes of the two areas the route calls and no database: an incident's
// comments need the right to see incidents in the incident's own group, other objects' comments are read in
// the groups the caller sees, and a type without comments asks nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/utils/UuidText.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "support/FakeHashBlockingData.h"
#include "support/FakeIncidentsData.h"
#include "support/FakeObjectAccessGroupsData.h"
#include "support/FakeTimeSource.h"
#include "tests/web/handlers/GridCapabilityOfflineWorld.h"
#include "web/auth/AuditHandler.h"
#include "web/handlers/CommentsHandler.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/IncidentRights.h"
#include "web/http/HttpRequest.h"

namespace
{

// Keeps the groups the comments were read in.
class GroupsRecordingIncidentsData : public vqtest::FakeIncidentsData
{
public:
    std::vector<da::Comment> getComments(std::int64_t objectId, ah::DatabaseObjectType type,
                                         const std::vector<std::int32_t>& groupIds) override
    {
        readInGroups = std::set<std::int32_t>(groupIds.begin(), groupIds.end());
        return vqtest::FakeIncidentsData::getComments(objectId, type, groupIds);
    }

    std::set<std::int32_t> readInGroups;
};

class CommentsGroupRights : public ::testing::Test
{
protected:
    CommentsGroupRights()
    {
        // alice sees incidents in Sales only.
        world.rights.users[world.alice].groupsOfRight[web::incident_rights::seeIncidents()] = {
            utils::parseUuid(gridcaptest::kSalesUuid)};
        da::Comment comment;
        comment.id = 3;
        comment.text = "seen";
        comment.authorName = "alice";
        comment.authorUuid = utils::parseUuid(webtest::aliceUuid);
        incidents->script.answer("getComments", std::vector<da::Comment>{comment});
    }

    std::unique_ptr<web::CommentsHandler> makeHandler()
    {
        web::CommentsHandler::Data data(world.dataSource(), world.profiles);
        data.give<da::IObjectAccessGroupsData>(groups);
        data.give<da::IIncidentsData>(incidents);
        data.give<da::IHashBlockingData>(hashes);
        return std::make_unique<web::CommentsHandler>(
            web::IncidentsHandlerServices{world.log,
                                          world.configuration,
                                          {world.tree, world.rights, world.homes},
                                          *world.capability,
                                          staffTags,
                                          time,
                                          {},
                                          {}},
            std::move(data));
    }

    web::HttpReply commentsOf(std::int64_t type)
    {
        const std::string body = R"({"objectType": )" + std::to_string(type) + R"(, "objectId": 5})";
        return makeHandler()->getComments(web::HttpRequest(), web::HttpRequestBodyView{body.data(), body.size()},
                                          token);
    }

    static std::string bodyOf(const web::HttpReply& reply)
    {
        return std::accumulate(reply.content.begin(), reply.content.end(), std::string());
    }

    gridcaptest::GridCapOfflineWorld world;
    web::HandlerCapabilityQol staffTags{world.log, "staff"};
    vqtest::FakeTimeSource time;
    std::shared_ptr<vqtest::FakeObjectAccessGroupsData> groups = std::make_shared<vqtest::FakeObjectAccessGroupsData>();
    std::shared_ptr<GroupsRecordingIncidentsData> incidents = std::make_shared<GroupsRecordingIncidentsData>();
    std::shared_ptr<vqtest::FakeHashBlockingData> hashes = std::make_shared<vqtest::FakeHashBlockingData>();
    const jwt::Token token = gridcaptest::GridCapTree::tokenOf(webtest::aliceUuid);
};

constexpr std::int64_t kIncident = static_cast<std::int64_t>(ah::DatabaseObjectType::Incident);

TEST_F(CommentsGroupRights, AnIncidentsCommentsNeedTheRightInItsOwnGroup)
{
    struct Case
    {
        const char* what;
        std::optional<int> group;
        int status;
        bool read;
    };
    const std::vector<Case> cases{
        {"in Sales", 10, 200, true},
        {"in Lab", 20, 403, false},
        {"in a group the tree does not hold", 99, 403, false},
        {"without a group", std::nullopt, 400, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        groups->script.answer("getObjectAccessGroup", c.group);
        const std::size_t before = incidents->script.count("getComments");
        const web::HttpReply reply = commentsOf(kIncident);
        EXPECT_EQ(reply.status, c.status) << bodyOf(reply);
        EXPECT_EQ(incidents->script.count("getComments") - before, c.read ? 1u : 0u);
        if (c.read)
        {
            EXPECT_NE(bodyOf(reply).find(R"("commentValue": "seen")"), std::string::npos) << bodyOf(reply);
            EXPECT_TRUE(incidents->readInGroups.count(10)) << "the groups the caller sees incidents in";
            EXPECT_FALSE(incidents->readInGroups.count(20));
        }
    }
}

// An executable has no group of its own: its comments are read in the groups the caller sees, unchecked.
TEST_F(CommentsGroupRights, ObjectsWithoutAGroupOfTheirOwnAreNotChecked)
{
    const web::HttpReply reply = commentsOf(static_cast<std::int64_t>(ah::DatabaseObjectType::Executable));
    EXPECT_EQ(reply.status, 200) << bodyOf(reply);
    EXPECT_EQ(groups->script.count("getObjectAccessGroup"), 0u);
    EXPECT_EQ(incidents->script.count("getComments"), 1u);
}

// A type that carries no comments is refused before any area is asked; a group that cannot be read is the
// database's failure, which the route layer answers.
TEST_F(CommentsGroupRights, RefusalsAndFailuresAskNoFurther)
{
    EXPECT_EQ(commentsOf(999).status, 400);
    EXPECT_TRUE(groups->script.calls().empty());
    groups->script.refuse("getObjectAccessGroup");
    EXPECT_THROW(commentsOf(kIncident), dbc::DatabaseUnavailableException);
    EXPECT_TRUE(incidents->script.calls().empty());
}

// Adding comments reads the area given to the comments handler: a body without a selection is refused by the
// selection, after the area was made, and no database is asked for one.
TEST_F(CommentsGroupRights, AddingCommentsUsesTheGivenArea)
{
    web::AuditHandler::AuditHelper audit(ah::DatabaseObjectType::Executable, ah::ActionHistoryOperation::Modified,
                                         nullptr);
    const std::string body = R"({"objectType": 0, "comment": "x"})";
    web::HttpReply reply;
    EXPECT_NO_THROW(reply = makeHandler()->addComments(
                        web::HttpRequest(), web::HttpRequestBodyView{body.data(), body.size()}, token, audit));
    EXPECT_EQ(reply.status, 400);
    EXPECT_TRUE(hashes->script.calls().empty()) << "nothing was selected";
}

}  // namespace
