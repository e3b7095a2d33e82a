// The text of one translation resource per language: the resource module's answer first, the built-in
// message tables where the module has none.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/localization/MessageTables.h"
#include "rules/translations/ITranslatorTexts.h"
#include "rules/translations/TranslationResourceText.h"

namespace
{

// Answers the texts it holds and remembers what it was asked.
class AnsweringTexts : public rules::ITranslatorTexts
{
public:
    std::optional<std::string> getText(std::uint64_t resourceId, std::uint32_t lcid) override
    {
        asked.emplace_back(resourceId, lcid);
        const auto found = texts.find({resourceId, lcid});
        if (found == texts.end())
            return std::nullopt;
        return found->second;
    }

    std::map<std::pair<std::uint64_t, std::uint32_t>, std::string> texts;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> asked;
};

// 250 is a message every built-in table holds.
constexpr std::uint64_t kBuiltIn = 250;

TEST(TranslationResourceText, EachLanguageAsksTheModuleByItsLcidAndFallsBackToItsOwnTable)
{
    struct Case
    {
        std::int32_t language;
        std::uint32_t lcid;
        const char* builtIn;  // null: the language has no table
    };
    const Case cases[] = {
        {0, 1033, utils::EnglishMessages[kBuiltIn]},
        {1, 1045, nullptr},
        {2, 8201, nullptr},
        {3, 1041, utils::JapaneseMessages[kBuiltIn]},
        {4, 1058, utils::UkrainianMessages[kBuiltIn]},
        {5, 2052, utils::ChineseMessages[kBuiltIn]},
        {6, 0, nullptr},
        {-1, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.language);
        AnsweringTexts module;
        module.texts[{900, c.lcid}] = "from the module";
        EXPECT_EQ(rules::translationResourceText(&module, 900, c.language), "from the module");
        EXPECT_EQ(module.asked, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{900, c.lcid}}));
        // The module lacks the text: the language's own table, if it has one.
        EXPECT_EQ(rules::translationResourceText(&module, kBuiltIn, c.language), c.builtIn ? c.builtIn : "");
        // No module at all.
        EXPECT_EQ(rules::translationResourceText(nullptr, kBuiltIn, c.language), c.builtIn ? c.builtIn : "");
    }
    ASSERT_NE(utils::JapaneseMessages[kBuiltIn], nullptr);
    EXPECT_NE(std::string(utils::JapaneseMessages[kBuiltIn]), utils::EnglishMessages[kBuiltIn]);
}

TEST(TranslationResourceText, AnEmptyAnswerOfTheModuleIsTheText)
{
    AnsweringTexts module;
    module.texts[{kBuiltIn, 1033}] = "";
    EXPECT_EQ(rules::translationResourceText(&module, kBuiltIn, 0), "");
}

TEST(TranslationResourceText, AnIdNoTableKnowsGivesNoText)
{
    AnsweringTexts module;
    EXPECT_EQ(rules::translationResourceText(&module, 100000, 0), "");
    // Bits above the low 32 are part of the id: the table is not consulted under the low bits alone.
    EXPECT_EQ(rules::translationResourceText(&module, (std::uint64_t{1} << 32) + kBuiltIn, 0), "");
    EXPECT_EQ(module.asked.back().first, (std::uint64_t{1} << 32) + kBuiltIn);
}

}  // namespace
