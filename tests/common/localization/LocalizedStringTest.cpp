/*
 * Checks localized messages from the language tag to the serialized text. A message is kept as a
 * list of parts, each a text id with its arguments, and is turned into words only when it is
 * rendered, so one message can be shown in several languages. The tests first cover parsing of
 * language codes and table lookup, then compare the translations with the English table. After
 * that they render messages with different argument kinds, check what happens when arguments do
 * not fit, and write messages through JsonSerializer.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "common/localization/Language.h"
#include "common/localization/LocalizedErrorInfo.h"
#include "common/localization/LocalizedMessageText.h"
#include "common/localization/LocalizedStringContent.h"
#include "common/serialization/JsonSerializer.h"

namespace
{

using Localization::Language;

// Copies the English text into a std::string, so that it can be joined with other strings and
// passed on as a format.
std::string english(std::int32_t id)
{
    return std::string(utils::localizedMessageText(id, Localization::EN_US));
}

TEST(LocalizedStringTest, ParseLanguageCode)
{
    struct Case
    {
        const char* tag;
        std::optional<Language> expected;
    };
    // Case does not matter and "-" and "_" are interchangeable, but the whole tag has to match: a
    // language without a region, a trailing space or an unsupported tag gives no value, and no
    // default is chosen here.
    const Case cases[] = {
        {"ja-jp", Localization::JA_JP}, {"JA-JP", Localization::JA_JP},
        {"ja_JP", Localization::JA_JP}, {"zh-cn", Localization::ZH_CN},
        {"en-US", Localization::EN_US}, {"uk_ua", Localization::UK_UA},
        {"pl-PL", Localization::PL_PL}, {"en_jm", Localization::EN_JM},
        {"de-DE", std::nullopt},        {"", std::nullopt},
        {"ja", std::nullopt},           {"ja-jp ", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::parseLanguageCode(c.tag), c.expected) << c.tag;
    EXPECT_EQ(Localization::languageCode(Localization::ZH_CN), "ZH_CN");
    // A number that stands for no language gives an empty code and no error.
    EXPECT_EQ(Localization::languageCode(6), "");
}

TEST(LocalizedStringTest, TextLookup)
{
    EXPECT_EQ(english(27), "No");
    EXPECT_EQ(english(344), "Unknown error");
    EXPECT_EQ(english(224), "  {0}. {1}.\t\n");
    EXPECT_EQ(english(3), "");  // an id the system does not use
    // Ids and languages outside the tables, on either side, give empty text, so callers need no
    // range check of their own.
    EXPECT_EQ(utils::localizedMessageText(345, Localization::EN_US), "");
    EXPECT_EQ(utils::localizedMessageText(-1, Localization::EN_US), "");
    EXPECT_EQ(utils::localizedMessageText(27, 6), "");
    EXPECT_EQ(utils::localizedMessageText(27, -1), "");
    // Polish and Jamaican English have no tables of their own: English is shown.
    EXPECT_EQ(utils::localizedMessageText(27, Localization::PL_PL), "No");
    EXPECT_EQ(utils::localizedMessageText(27, Localization::EN_JM), "No");
    for (Language language : {Localization::JA_JP, Localization::UK_UA, Localization::ZH_CN})
    {
        EXPECT_FALSE(utils::localizedMessageText(27, language).empty());
        EXPECT_NE(utils::localizedMessageText(27, language), "No") << language;
    }
}

// Every placeholder of a text, e.g. {"{0}", "{1}"}; "{{" and "}}" are literal braces.
std::multiset<std::string> placeholders(std::string_view text)
{
    // A multiset keeps repeats, so a translation that uses "{0}" once where the source has it
    // twice is noticed, while a different order is accepted.
    std::multiset<std::string> found;
    // The doubled braces come first in the pattern so that they are consumed as a pair. For "{{x}}
    // {0}" the matches are "{{", "}}" and "{0}", and the loop keeps the last.
    static const std::regex pattern(R"(\{\{|\}\}|\{[^{}]*\})");
    // The regex iterators refer to this copy, so it has to outlive the loop.
    std::string s(text);
    for (auto it = std::sregex_iterator(s.begin(), s.end(), pattern); it != std::sregex_iterator(); ++it)
    {
        if (it->str() != "{{" && it->str() != "}}")
            found.insert(it->str());
    }
    return found;
}

TEST(LocalizedStringTest, TranslationsCoverEveryMessageWithTheSamePlaceholders)
{
    // Walks the full id range, so a new message without its translations fails here. The id and
    // language in the output name the entry to correct.
    for (std::int32_t id = 0; id < utils::LocalizedMessageCount; ++id)
    {
        std::string_view source = utils::localizedTableEntry(id, Localization::EN_US);
        for (Language language : {Localization::JA_JP, Localization::UK_UA, Localization::ZH_CN})
        {
            std::string_view translated = utils::localizedTableEntry(id, language);
            if (source.empty())
            {
                // An id unused in English must be unused in the translations as well. There is
                // nothing more to compare for it.
                EXPECT_TRUE(translated.empty()) << "id " << id << " language " << language;
                continue;
            }
            EXPECT_FALSE(translated.empty()) << "id " << id << " language " << language;
            EXPECT_EQ(placeholders(translated), placeholders(source)) << "id " << id << " language " << language;
        }
    }
}

TEST(LocalizedStringTest, PartsRenderInTheReadersLanguage)
{
    // Starts a message with one part and appends a second. Rendering joins the parts with no
    // separator, so spaces and punctuation between them have to come from the texts.
    utils::LocalizedString message = utils::makeLocalizedMessageList(36, "rules.xml");
    utils::addLocalizedMessage(message, 27);
    const std::string expectedEnglish = "Can't open \"rules.xml\".No";
    EXPECT_EQ(message.render(), expectedEnglish);
    // English is the default when no language is given, whether the argument is left out or null.
    EXPECT_EQ(message.render(nullptr), expectedEnglish);
    Language en = Localization::EN_US;
    EXPECT_EQ(message.render(&en), expectedEnglish);
    EXPECT_EQ(message.renderIn(Localization::EN_US), expectedEnglish);

    for (Language language : {Localization::JA_JP, Localization::UK_UA, Localization::ZH_CN})
    {
        // Builds the expected text from the same table, so the test does not depend on the
        // wording. fmt::runtime is needed because the format is not known at compile time.
        std::string expected = fmt::format(fmt::runtime(utils::localizedMessageText(36, language)), "rules.xml") +
                               std::string(utils::localizedMessageText(27, language));
        EXPECT_EQ(message.render(&language), expected);
        EXPECT_EQ(message.renderIn(language), expected);
        // Without this check, a lookup that fell back to English on both sides would pass.
        EXPECT_NE(expected, expectedEnglish);
        EXPECT_NE(expected.find("rules.xml"), std::string::npos);
    }
}

TEST(LocalizedStringTest, ArgumentKindsAndNestedMessages)
{
    utils::LocalizedString inner;
    utils::addLocalizedMessage(inner, 28);  // "Yes"
    utils::LocalizedString message;
    // A message can be an argument of another message. It is stored as a message and not as
    // finished text, so it follows the reader's language when the outer one is rendered.
    utils::addLocalizedMessageWith(message, 243, inner, 12ll);              // "{0} (line {1})."
    utils::addLocalizedMessageWith(message, 81, std::string("MySQL 5.7"));  // automatic "{}"
    utils::addLocalizedMessageWith(message, 224, std::string("a"), std::string("b"));
    // The largest unsigned 64-bit value would come out as -1 if the argument were stored as
    // signed.
    utils::addLocalizedMessageWith(message, 160, std::string("/var"), 18446744073709551615ull);
    EXPECT_EQ(message.render(),
              "Yes (line 12)." + fmt::format(fmt::runtime(english(81)), "MySQL 5.7") + "  a. b.\t\n" +
                  "Not enough free disk space. The space required on /var is 18446744073709551615 bytes.");

    Language ja = Localization::JA_JP;
    std::string japanese = message.render(&ja);
    // Position 0 means the output opens with the Japanese "Yes", which shows that the nested
    // message was translated too.
    EXPECT_EQ(japanese.find(std::string(utils::localizedMessageText(28, Localization::JA_JP))), 0u);
    EXPECT_EQ(message.renderIn(Localization::JA_JP), japanese);
    EXPECT_NE(japanese.find("18446744073709551615"), std::string::npos);
}

TEST(LocalizedStringTest, EveryArgumentListInUse)
{
    // The argument lists the server builds messages with, each rendered through text 298 ("{0}")
    // or a text with as many placeholders.
    utils::LocalizedString inner = utils::makeLocalizedMessageListFromText(298, "in");
    utils::LocalizedString message;
    utils::addLocalizedMessageWith(message, 27);
    utils::addLocalizedMessageWith(message, 298, std::string("|s"));
    utils::addLocalizedMessageWith(message, 139, std::string("|a"), 5ll);
    utils::addLocalizedMessageWith(message, 139, std::string("|a"), std::string("b"));
    // The text has two placeholders, so the third argument is accepted and ignored. The next call
    // does the same with three placeholders and four arguments.
    utils::addLocalizedMessageWith(message, 89, std::string("|a"), std::string("b"), std::string("unused"));
    utils::addLocalizedMessageWith(message, 286, std::string("|a"), std::string("b"), std::string("c"),
                                   std::string("unused"));
    utils::addLocalizedMessageWith(message, 298, inner);
    utils::addLocalizedMessageWith(message, 139, inner, std::string("x"));
    utils::addLocalizedMessageWith(message, 139, inner, -7ll);
    utils::addLocalizedMessageWith(message, 298, 42ull);
    utils::addLocalizedMessageWith(message, 139, std::string("|a"), 43ull);
    utils::addLocalizedMessageWith(message, 139, 44ull, inner);
    // Parts run together, so numbers can look merged: "-742" is -7 from one part followed by 42
    // from the next, and "4344" is 43 followed by 44. The "|" in some arguments makes it easier to
    // see where a part belongs.
    EXPECT_EQ(message.render(), "No|s|a should be set to 5|a should be set to bDropping the existing |a database \"b\"."
                                "with |a with b \"c\"inin should be set to xin should be set to -742|a should be set "
                                "to 4344 should be set to in");
}

TEST(LocalizedStringTest, PlaceholdersThatDoNotFitNeverThrow)
{
    // Text 224 wants two arguments; with one the format fails in every language.
    utils::LocalizedString message;
    utils::addLocalizedMessageWith(message, 224, std::string("only"));
    // When formatting fails, the raw text is shown with its placeholders still in it, so the
    // reader loses the argument but still gets a message.
    EXPECT_EQ(message.render(), english(224));
    EXPECT_NO_THROW(message.renderIn(Localization::JA_JP));

    // The first text is tried, and the second is used if it cannot be formatted: "{0} and {1}"
    // lacks an argument, so "{0} only" gives "x only". An empty first text formats without error,
    // so the next check yields empty text and no fallback.
    EXPECT_EQ(utils::localization_detail::formatMessage("{0} and {1}", "{0} only", std::string("x")), "x only");
    EXPECT_EQ(utils::localization_detail::formatMessage("", "{0}", std::string("x")), "");
}

TEST(LocalizedStringTest, SerializersWriteTheReadersLanguage)
{
    // The error keeps its line number beside an unrendered message. The serializer picks the
    // language: the first one writes English, the second was built with a language and uses that.
    utils::LocalizedErrorInfo error{17, utils::makeLocalizedMessageList(250, "name")};
    utils::JsonSerializer plain(true);
    plain.writeErrorInfo(error);
    EXPECT_EQ(plain.text(), "{\"line\": 17,\"message\": \"Missing tag: name\"}");

    utils::JsonSerializer chinese(Localization::ZH_CN);
    chinese.writeLocalizedString(error.message);
    // The expected value only adds quotes, which works as long as this text contains nothing that
    // JSON has to escape.
    std::string expected =
        "\"" + fmt::format(fmt::runtime(utils::localizedMessageText(250, Localization::ZH_CN)), "name") + "\"";
    EXPECT_EQ(chinese.text(), expected);
}

}  // namespace
