/*
 * Checks the conversions of signature types: text to an optional enum value, a number to its
 * display name, and an agent's code to a score. Tables of cases drive the parsing and the agent
 * codes.
 */
#include "events/model/ModuleSignType.h"

#include <gtest/gtest.h>

namespace
{

TEST(ModuleSignType, NamesParsingAndAgentCodes)
{
    struct ParseCase
    {
        std::u16string text;
        std::optional<events::ModuleSignType> value;
    };
    // Letter case is ignored, but the whole text must match: one trailing space is enough to give
    // nullopt.
    const ParseCase parses[] = {
        {u"trusted", events::ModuleSignType::Trusted},
        {u"TRUSTED", events::ModuleSignType::Trusted},
        {u"Trusted", events::ModuleSignType::Trusted},
        {u"Trusted ", std::nullopt},
        {u"", std::nullopt},
        {u"present", events::ModuleSignType::Present},
        {u"adhoc", events::ModuleSignType::Adhoc},
        {u"Valid\u00e9", std::nullopt},
    };
    for (const auto& c : parses)
    {
        EXPECT_EQ(utils::parseSignatureType(c.text), c.value);
    }
    // Names do not round-trip: "present" parses to 50, yet 50 is displayed as "Unknown".
    EXPECT_EQ(static_cast<std::uint32_t>(*utils::parseSignatureType(u"present")), 50u);
    EXPECT_EQ(events::moduleSignTypeName(50), "Unknown");
    EXPECT_EQ(events::moduleSignTypeName(75), "Adhoc");
    EXPECT_EQ(events::moduleSignTypeName(1), "");

    struct AgentCase
    {
        std::int64_t agent;
        std::int32_t score;
    };
    // Several codes can share a score, as 0 and 32 do with 70; codes without a mapping, such as
    // 12, come back unchanged.
    for (auto c :
         {AgentCase{0, 70}, AgentCase{32, 70}, AgentCase{24, 80}, AgentCase{6, 80}, AgentCase{7, 60}, AgentCase{39, 60},
          AgentCase{16, 90}, AgentCase{255, 50}, AgentCase{12, 12}, AgentCase{9, 9}, AgentCase{40, 40}})
    {
        EXPECT_EQ(events::signatureScoreFromAgent(c.agent), c.score) << c.agent;
    }
}

}  // namespace
