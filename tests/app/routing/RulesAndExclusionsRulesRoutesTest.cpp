#include <gtest/gtest.h>

#include <string>

#include "tests/app/routing/RulesAndExclusionsRoutesFixture.h"

namespace
{

class RulesAndExclusionsRulesRoutes : public rulesroutestest::RulesAndExclusionsRoutesFixture
{
protected:
    RulesAndExclusionsRulesRoutes()
    {
        // Rule 70 lives in Lab, rule 71 in Sales (which bob cannot see), rule 72 in no group.
        world.database.query("INSERT INTO rules (id, family_id, guid, name, xml, access_group_id, creator_uuid) VALUES"
                             " (70, 70, UNHEX('70707070707070707070707070707070'), 'Lab rule',"
                             " '<rule><description><name>Lab rule</name></description></rule>', 20,"
                             " UNHEX('11111111222233334444555555555555')),"
                             " (71, 71, NULL, 'Sales rule', '<rule><name>', 10, NULL),"
                             " (72, 72, NULL, 'Loose rule', '<rule/>', NULL, NULL)");
    }
};

TEST_F(RulesAndExclusionsRulesRoutes, RuleBodyIsIndentedXmlForWhoeverSeesItsGroup)
{
    const httptest::RawReply lab = send("GET", "/FRONTEND/RULEBODY/70", "", webtest::bobUuid);
    ASSERT_EQ(lab.status(), 200) << lab.body();
    EXPECT_EQ(lab.header("Content-Type").value_or(""), "application/xml");
    EXPECT_NE(lab.body().find("<rule>\n    <description>\n        <name>Lab rule</name>"), std::string::npos)
        << lab.body();

    // A body that does not parse is served as stored.
    const httptest::RawReply broken = send("GET", "/FRONTEND/RULEBODY/71");
    ASSERT_EQ(broken.status(), 200);
    EXPECT_EQ(broken.body(), "<rule><name>");

    EXPECT_EQ(send("GET", "/FRONTEND/RULEBODY/71", "", webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("GET", "/FRONTEND/RULEBODY/72").status(), 400);
    EXPECT_EQ(send("GET", "/FRONTEND/RULEBODY/999").status(), 500);
    EXPECT_EQ(send("GET", "/FRONTEND/RULEBODY/70", "", nullptr).status(), 401);
}

}  // namespace
