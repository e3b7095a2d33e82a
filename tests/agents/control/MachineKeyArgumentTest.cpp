#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agents/control/MachineKeyArgument.h"
#include "common/identifiers/MachineKey.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"

namespace
{

TEST(MachineKeyArgumentTest, ANameOrAUuidNamesTheComputer)
{
    struct Case
    {
        const char* argument;  // null: no argument at all
        bool found;
        std::string name;
        std::string uuid;
    };
    const std::string uuid = "6f1c3b1e-5c5a-4a59-9d7e-0d3b1a2c4e5f";
    const std::string nil = "00000000-0000-0000-0000-000000000000";
    const std::vector<Case> cases = {
        {"pc1:6f1c3b1e-5c5a-4a59-9d7e-0d3b1a2c4e5f", true, "pc1", uuid},
        {":6f1c3b1e-5c5a-4a59-9d7e-0d3b1a2c4e5f", true, "", uuid},
        {"pc1", true, "pc1", nil},
        {"pc1:not-a-uuid", true, "pc1", nil},
        {":", false, "", nil},
        {":00000000-0000-0000-0000-000000000000", false, "", nil},
        {nullptr, false, "", nil},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.argument ? c.argument : "(none)");
        web::HttpRequest request;
        if (c.argument)
            request.arguments.emplace_back("MACHINE", c.argument);
        utils::MachineKey key;
        ASSERT_EQ(control_channel::getMachineKey(request, key), c.found);
        EXPECT_EQ(utils::toUtf8(key.name), c.name);
        EXPECT_EQ(key.uuid, utils::parseUuid(c.uuid));
    }
}

}  // namespace
