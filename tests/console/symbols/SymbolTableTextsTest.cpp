/*
 * Checks where console::SymbolTableTexts takes a text from: the wrapped module is asked first, and
 * the built-in table of the language answers when the module has nothing. The same source is then
 * used through TranslationUpdater, once on a plain list to see the fallback to English with its
 * logged errors, and once against the database to see the stored rows. ModuleTexts plays the
 * module with texts the test puts in, and errorsOf cuts the log down to what the tests compare.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/symbols/SymbolTableTexts.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/DataAreas.h"
#include "db/access/IContentTranslationsData.h"
#include "rules/translations/TranslationUpdater.h"
#include "support/RulesContentFixture.h"

namespace
{

// Returns no value for a pair it does not hold, but returns a stored empty string as an answer.
// The order of sources depends on that difference.
class ModuleTexts : public rules::ITranslatorTexts
{
public:
    std::optional<std::string> getText(std::uint64_t resourceId, std::uint32_t lcid) override
    {
        auto found = texts.find({resourceId, lcid});
        if (found == texts.end())
            return std::nullopt;
        return found->second;
    }
    // The key is the resource id with the Windows language id, such as 1041 for Japanese.
    std::map<std::pair<std::uint64_t, std::uint32_t>, std::string> texts;
};

// Lines of other levels are dropped and the logged order is kept, so a test can compare the errors
// as one list.
std::vector<std::string> errorsOf(const vqtest::RecordingReporter& log)
{
    std::vector<std::string> errors;
    for (const auto& [level, text] : log.lines())
        if (level == Error)
            errors.push_back(text);
    return errors;
}

}  // namespace

TEST(ConsoleSymbolTableTexts, TheModuleAnswersFirstThenTheTableOfTheLanguage)
{
    auto module = std::make_shared<ModuleTexts>();
    module->texts[{0x100000001, 1041}] = "from the module";
    module->texts[{0x100000020, 1033}] = "";  // an empty answer is still the module's
    console::SymbolTableTexts texts(module);
    // A null module is allowed and leaves the tables as the sole source.
    console::SymbolTableTexts tablesOnly(nullptr);
    struct Case
    {
        std::uint64_t id;
        std::uint32_t lcid;
        std::optional<std::string> expected;
        std::optional<std::string> expectedWithoutModule;
    };
    // The language ids are 1033 for US English, 1041 Japanese, 1058 Ukrainian and 2052 simplified
    // Chinese. In the first row the module wins over the Japanese table; in the second it has no
    // English text, so both objects answer alike. An entry with an empty text gives "", as for
    // 0x710000000000491, while an id without an entry gives no value, as for 0x200000400.
    const Case cases[] = {
        {0x100000001, 1041, "from the module", "タスクを開始しています"},
        {0x100000001, 1033, "Starting task", "Starting task"},
        {0x100000001, 1058, "Запуск завдання", "Запуск завдання"},
        {0x100000001, 2052, "启动任务", "启动任务"},
        {0x100000020, 1033, "", "Failed to send SNMP trap"},
        // Polish and the second English variant have no table of their own; nor has an unknown language.
        {0x100000001, 1045, std::nullopt, std::nullopt},
        {0x100000001, 8201, std::nullopt, std::nullopt},
        {0x100000001, 0, std::nullopt, std::nullopt},
        {0x1000005b0, 1041, std::nullopt, std::nullopt},
        {0x1000005b0, 1033, "Modifying basic setup for {0}.", "Modifying basic setup for {0}."},
        {0x710000000000491, 2052, "", ""},
        {0x200000400, 1033, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(texts.getText(c.id, c.lcid), c.expected) << std::hex << c.id << " " << std::dec << c.lcid;
        EXPECT_EQ(tablesOnly.getText(c.id, c.lcid), c.expectedWithoutModule)
            << std::hex << c.id << " " << std::dec << c.lcid;
    }
}

TEST(ConsoleSymbolTableTexts, TheUpdaterFallsBackToEnglishWhereATranslatedTableHasNoEntry)
{
    const rules::TranslatorTextsProvider noModule = [] { return std::shared_ptr<rules::ITranslatorTexts>(); };
    // The outer provider wraps the inner one and has to return a usable object even though the
    // inner one yields null.
    const auto texts = console::SymbolTableTexts::provider(noModule)();
    ASSERT_NE(texts, nullptr);
    struct Case
    {
        std::uint64_t id;
        std::vector<std::string> expected;  // EN_US, JA_JP, UK_UA, ZH_CN
        std::vector<std::string> errors;
    };
    // The log prints ids in decimal: 0x1000005b0 is 4294968752 and 0x200000400 is 8589935616. A
    // text that exists in English logs one error for each language that lacks it, three here, and
    // English fills the gaps. With no English text either, one error covers the whole resource.
    // The id with all bits set has an empty entry and logs nothing.
    const Case cases[] = {
        {0x500000006,
         {"The crontab format is invalid.", "crontab形式が無効です。", "Неприпустимий формат crontab.",
          "crontab 格式无效。"},
         {}},
        {0x1000005b0,
         {"Modifying basic setup for {0}.", "Modifying basic setup for {0}.", "Modifying basic setup for {0}.",
          "Modifying basic setup for {0}."},
         {"TranslationUpdater: resource 4294968752 translation to JA_JP was not found",
          "TranslationUpdater: resource 4294968752 translation to UK_UA was not found",
          "TranslationUpdater: resource 4294968752 translation to ZH_CN was not found"}},
        {0xffffffffffffffff, {"", "", "", ""}, {}},
        {0x200000400, {"", "", "", ""}, {"TranslationUpdater: resource 8589935616 was not found"}},
    };
    for (const Case& c : cases)
    {
        // Log and list start empty for each case, so errors of one do not show up in the next.
        vqtest::RecordingReporter log;
        std::vector<da::TranslationResource> list;
        rules::TranslationUpdater::collectTexts(log, texts.get(), c.id, list);
        // The loop below reads four elements, so a shorter list has to end the test here.
        ASSERT_EQ(list.size(), 4u);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(list[i].text, c.expected[i]) << std::hex << c.id << " " << i;
        EXPECT_EQ(errorsOf(log), c.errors) << std::hex << c.id;
    }
}

// Adds nothing to the base fixture, which supplies the log, factory and database access; it gives
// these tests a suite name of their own.
class ConsoleSymbolResourcesTest : public vqtest::RulesContentTest
{
};

TEST_F(ConsoleSymbolResourcesTest, ANewSymbolIsStoredWithTheTableTextsOfEachLanguage)
{
    auto module = std::make_shared<ModuleTexts>();
    // Differs from the English table's "Total memory [MB]", so the stored row reveals its source.
    // The module holds no other language, and those rows come from the tables.
    module->texts[{0x7100000000001d2, 1033}] = "Memory in all [MB]";
    rules::TranslationUpdater updater(
        log, da::supplyDataAreas<da::IConfigurationData, da::IContentTranslationsData, da::INotificationsData>(factory),
        console::SymbolTableTexts::provider([module] { return module; }));
    // Set before the first resource is requested below. The updater is a local object, so the
    // address is good until the test ends.
    factory.updater = &updater;

    // Table ids are unsigned but the data area takes signed ones; both ids used here are below
    // 2^63 and keep their value.
    dataAccess().area<da::IContentTranslationsData>()->ensureTranslatorResource(
        static_cast<std::int64_t>(0x7100000000001d2));
    dataAccess().area<da::IContentTranslationsData>()->ensureTranslatorResource(static_cast<std::int64_t>(0x100000405));
    // Sorted by id, so the resource added second comes first: 4294968325 is 0x100000405, and
    // 508906757892866514 is 0x7100000000001d2. The language column holds 0 for English, 3
    // Japanese, 4 Ukrainian and 5 Chinese.
    EXPECT_EQ(query("SELECT resource_id, language, text FROM translation_resources ORDER BY resource_id, language"),
              "4294968325\t0\tCreating computer ''{0}'' in group ''{1}''.\n"
              "4294968325\t3\tグループ''{1}''のコンピューター''{0}''を作成しています。\n"
              "4294968325\t4\tСтворення комп’ютера \"{0}\" у групі \"{1}\".\n"
              "4294968325\t5\t正在组“{1}”中创建计算机“{0}”。\n"
              "508906757892866514\t0\tMemory in all [MB]\n"
              "508906757892866514\t3\t合計メモリ [MB]\n"
              "508906757892866514\t4\tЗагальний обсяг пам’яті [МБ]\n"
              "508906757892866514\t5\t内存总量 [MB]\n");
    EXPECT_TRUE(errorsOf(log).empty());
}
