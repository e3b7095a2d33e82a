/*
 * Runs the import of localized content against a test database and reads the tables back with
 * queries. The first tests feed small XML documents to the single import steps and compare the
 * stored rows and the log. The next ones cover resource texts: how four languages are collected
 * with fallbacks, when stored rows are rewritten, and when a new resource is inserted. The last
 * group drives a whole update from a fake module, whose documents and build number decide what is
 * installed, whether the build is recorded and who is notified.
 */
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/DataAreas.h"
#include "db/access/IContentTranslationsData.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/translations/RuleTranslations.h"
#include "rules/translations/TranslationUpdater.h"
#include "support/NullNotificationHandler.h"
#include "support/RulesContentFixture.h"

namespace
{

class FakeTexts : public rules::ITranslatorTexts
{
public:
    // Gives nullopt for a missing pair, which differs from an empty text that is present; the
    // fallbacks under test start from a missing one.
    std::optional<std::string> getText(std::uint64_t resourceId, std::uint32_t lcid) override
    {
        auto found = texts.find({resourceId, lcid});
        if (found == texts.end())
            return std::nullopt;
        return found->second;
    }
    std::map<std::pair<std::uint64_t, std::uint32_t>, std::string> texts;
};

class CountingRulesChanges : public control_channel::IRulesEvaluationDataChangeHandler
{
public:
    // Counts the announcement and reports success, so the tests can tell how many runs got as far
    // as announcing a change.
    bool rulesEvaluationDataChanged() override
    {
        ++calls;
        return true;
    }
    int calls = 0;
};

class RecordingNotifications : public vqtest::NullNotificationHandler
{
public:
    // Keeps the arguments in call order, so a test can check both the number of notifications and
    // the counts they carried.
    void onRulesExclusionsUpdate(unsigned build, std::uint64_t rules, std::uint64_t exclusions) override
    {
        updates.emplace_back(build, rules, exclusions);
    }

    std::vector<std::tuple<unsigned, std::uint64_t, std::uint64_t>> updates;
};

class TranslationsTest : public vqtest::RulesContentTest
{
protected:
    rules::TranslationUpdater::Areas updaterAreas()
    {
        return da::supplyDataAreas<da::IConfigurationData, da::IContentTranslationsData, da::INotificationsData>(
            factory);
    }

    // The returned node points into the document member. Loading another text replaces that
    // document, so a node from an earlier call must not be used afterwards.
    pugi::xml_node load(const std::string& text)
    {
        document.load_string(text.c_str());
        return document.document_element();
    }
    pugi::xml_document document;
};

TEST_F(TranslationsTest, RuleTextsAreStoredPerLocaleAndBadEntriesCostOnlyThemselves)
{
    // The first rule is good despite the blanks around its guid: part ' 12abc' reads as 12, and
    // part 3 is kept with an empty text. The other entries of that block have an unreadable, a
    // missing or an all-zero guid. Then follow an unknown locale, a block without a locale, and
    // 'EN_us', which is accepted in spite of its case and underscore.
    const auto element = load(
        "<ruletranslations>"
        "<block locale='ja-jp'>"
        "<rule guid=' 11111111-0000-0000-0000-00000000000A '><text part=' 12abc'>\xE3\x81\x93\xE3\x82\x93</text>"
        "<text part='3'/></rule>"
        "<rule guid='bad'><t part='1'>x</t></rule>"
        "<rule><t part='1'>x</t></rule>"
        "<rule guid='00000000-0000-0000-0000-000000000000'><t part='1'>zero</t></rule>"
        "</block>"
        "<block locale='de-DE'><rule guid='11111111-0000-0000-0000-00000000000b'><t part='1'>de</t></rule></block>"
        "<block><rule guid='11111111-0000-0000-0000-00000000000b'><t part='1'>none</t></rule></block>"
        "<block locale='EN_us'><rule guid='11111111-0000-0000-0000-00000000000b'><t part='1'>it's</t></rule></block>"
        "</ruletranslations>");

    rules::updateRuleLocalization(element, log, *dataAccess().area<da::IContentTranslationsData>());

    // Three rows remain from all the entries: two parts under language 3 for ja-jp and one under
    // language 0 for EN_us. The apostrophe in the last text must reach the table unchanged.
    EXPECT_EQ(
        query("SELECT LOWER(HEX(rule_guid)), part, language, text FROM rule_localization ORDER BY rule_guid, part"),
        "1111111100000000000000000000000a\t3\t3\t\n"
        "1111111100000000000000000000000a\t12\t3\t\xE3\x81\x93\xE3\x82\x93\n"
        "1111111100000000000000000000000b\t1\t0\tit's\n");
    EXPECT_TRUE(log.contains("Updating rules localization: skipping unknown locale de-DE"));
    EXPECT_TRUE(log.contains("Updating rules localization for locale JA_JP (3)..."));
    EXPECT_TRUE(log.contains("Error while parsing rule translations - guid reading failed"));
    EXPECT_TRUE(log.contains("Error while parsing rules translations - node 'rule' ("));
    EXPECT_TRUE(log.contains(") is missing attribute 'guid'"));
    EXPECT_TRUE(log.contains(") is missing attribute 'locale'"));
    EXPECT_TRUE(log.contains("Rule localization update complete."));
}

TEST_F(TranslationsTest, APartWithoutDigitsEndsTheUpdateWithoutWriting)
{
    // Part 1 is valid and stands before the bad part 'x1', yet the table stays empty: the
    // exception comes before anything is written. Unlike a bad guid, a part that does not start
    // with a number is not skipped.
    const auto element = load("<ruletranslations><b locale='en-us'>"
                              "<rule guid='11111111-0000-0000-0000-00000000000a'><t part='1'>ok</t><t part='x1'>no</t>"
                              "</rule></b></ruletranslations>");
    EXPECT_THROW(rules::updateRuleLocalization(element, log, *dataAccess().area<da::IContentTranslationsData>()),
                 std::invalid_argument);
    EXPECT_EQ(query("SELECT COUNT(*) FROM rule_localization"), "0\n");
    // Digits that exceed the range of int raise a different exception from text without digits.
    EXPECT_THROW(rules::parseDecimalInt("99999999999"), std::out_of_range);
}

TEST_F(TranslationsTest, TagTranslationsSkipTagsWithoutTranslation)
{
    query("INSERT INTO tags (id, name) VALUES (7, 'Ransomware'), (8, 'Lateral')");
    // Only two of the five entries can be stored: Ransomware in Japanese and Lateral in Ukrainian.
    // The others are a tag without a 'tran' node, a tag name absent from the table, and an empty
    // 'tran'.
    const auto element = load("<tagstranslations><x locale='ja-JP'>"
                              "<tag tag_name='Ransomware'><tran>R-ja</tran></tag>"
                              "<tag tag_name='Lateral'/>"
                              "<tag tag_name='Unknown'><tran>u</tran></tag>"
                              "<tag tag_name='Lateral'><tran/></tag>"
                              "</x><x locale='uk-ua'><tag tag_name='Lateral'><tran>L-uk</tran></tag></x>"
                              "</tagstranslations>");

    rules::installTagTranslations(element, log, *dataAccess().area<da::IContentTranslationsData>());

    // Names have been replaced by the tag ids inserted above: 7 with language 3, and 8 with
    // language 4.
    EXPECT_EQ(query("SELECT tag_id, language, text FROM tags_localization ORDER BY tag_id"),
              "7\t3\tR-ja\n8\t4\tL-uk\n");
    EXPECT_TRUE(log.contains("Failed find node 'tran' for node 'tag' ("));
    EXPECT_TRUE(log.contains("for node `tag` ("));
    EXPECT_TRUE(log.contains("Installing tags translations DONE"));
}

TEST_F(TranslationsTest, MitreTechniquesNeedTheirIdAsFirstAttribute)
{
    vqtest::FakeEdrModule module;
    // T2 does have an id, but as its second attribute, so it is skipped with an error. T3 is
    // accepted with 'ID' in capitals.
    module.documents[7] = "<mitres><t id='T1059'>Command and Scripting Interpreter</t>"
                          "<t name='x' id='T2'>Second</t><t ID='T3'>It's third</t></mitres>";
    rules::installMitreTechniques(module, log, *dataAccess().area<da::IContentTranslationsData>());
    EXPECT_EQ(query("SELECT id, name FROM mitre_techniques ORDER BY id"),
              "T1059\tCommand and Scripting Interpreter\nT3\tIt's third\n");
    EXPECT_TRUE(log.contains("Error while parsing mitre techniques - node 'mitre' is missing attribute 'id'"));
}

TEST(TranslationUpdaterTexts, FourTextsPerResourceWithFallbacks)
{
    FakeTexts texts;
    texts.texts[{900, 1033}] = "English";
    texts.texts[{900, 1041}] = "Japanese";
    struct Case
    {
        std::uint64_t id;
        std::vector<std::string> expected;  // EN_US, JA_JP, UK_UA, ZH_CN
        std::vector<std::string> errors;
    };
    // Resource 900 lacks two languages, which take the English text and log one error each.
    // Resource 901 has no text anywhere, so it gives four empty entries and a single error instead
    // of four. The id 4294967295 also gives four empty entries, but without an error.
    const Case cases[] = {
        {900,
         {"English", "Japanese", "English", "English"},
         {"TranslationUpdater: resource 900 translation to UK_UA was not found",
          "TranslationUpdater: resource 900 translation to ZH_CN was not found"}},
        {901, {"", "", "", ""}, {"TranslationUpdater: resource 901 was not found"}},
        {4294967295u, {"", "", "", ""}, {}},
        // The built-in message tables serve what the module lacks; the other languages have tables of their own.
        {250, {"Missing tag: {0}", "", "", ""}, {}},
    };
    for (const auto& c : cases)
    {
        vqtest::RecordingReporter log;
        std::vector<da::TranslationResource> list;
        rules::TranslationUpdater::collectTexts(log, &texts, c.id, list);
        ASSERT_EQ(list.size(), 4u);
        // The codes of EN_US, JA_JP, UK_UA and ZH_CN, in the order in which the entries are
        // collected.
        const std::vector<std::int32_t> languages{0, 3, 4, 5};
        for (std::size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(list[i].resourceId, static_cast<std::int64_t>(c.id));
            EXPECT_EQ(list[i].language, languages[i]);
            // For 250 only the English text is compared; the other three come from tables of their
            // own and need only be non-empty.
            if (c.id != 250 || i < 1)
                EXPECT_EQ(list[i].text, c.expected[i]) << c.id << " " << i;
            else
                EXPECT_FALSE(list[i].text.empty()) << i;
        }
        // Lines of other levels are left out, so additional informational logging does not break
        // the comparison.
        std::vector<std::string> errors;
        for (const auto& [level, text] : log.lines())
            if (level == Error)
                errors.push_back(text);
        EXPECT_EQ(errors, c.errors) << c.id;
    }
}

TEST_F(TranslationsTest, UpdateIfNeededRewritesKnownResourcesUnlessTheDatabaseIsForTests)
{
    // One language stored: the database lacks the others.
    query("INSERT INTO translation_resources (resource_id, language, text) VALUES (250, 0, 'old'), (900, 0, 'old')");
    auto texts = std::make_shared<FakeTexts>();
    texts->texts[{900, 1033}] = "Nine hundred";
    // The updater gets its texts through a callable that shares ownership of the fake, so they
    // stay alive as long as the updater may ask for them.
    rules::TranslationUpdater updater(log, updaterAreas(), [texts] { return texts; });

    // While this row exists the update leaves the table alone: still two rows, although three
    // languages are missing for each resource.
    query("INSERT INTO config (name, value) VALUES ('isTestDatabase', '')");
    updater.updateIfNeeded();
    EXPECT_EQ(query("SELECT COUNT(*) FROM translation_resources"), "2\n");

    query("DELETE FROM config WHERE name = 'isTestDatabase'");
    updater.updateIfNeeded();
    // Only an English text is known for 900, so the old row is overwritten and three rows with the
    // same fallback text join it.
    EXPECT_EQ(
        query(
            "SELECT resource_id, language, text FROM translation_resources WHERE resource_id = 900 ORDER BY language"),
        "900\t0\tNine hundred\n900\t3\tNine hundred\n900\t4\tNine hundred\n900\t5\tNine hundred\n");
    EXPECT_EQ(query("SELECT text FROM translation_resources WHERE resource_id = 250 AND language = 0"),
              "Missing tag: {0}\n");
    EXPECT_FALSE(dataAccess().area<da::IContentTranslationsData>()->wasNewLanguageAdded());
}

TEST_F(TranslationsTest, AResourceIsInsertedOncePerProcessThroughTheDataAccess)
{
    query("INSERT INTO translation_resources (resource_id, language, text) VALUES (900, 0, 'stored')");
    auto texts = std::make_shared<FakeTexts>();
    texts->texts[{901, 1033}] = "New one";
    rules::TranslationUpdater updater(log, updaterAreas(), [texts] { return texts; });
    // The data access finds the updater through the factory, so this link must be set before a new
    // resource is requested. It is cleared further down to show the case without one.
    factory.updater = &updater;

    dataAccess().area<da::IContentTranslationsData>()->ensureTranslatorResource(900);  // stored already
    dataAccess().area<da::IContentTranslationsData>()->ensureTranslatorResource(901);
    // Resource 900 keeps its single row and its old text, because a stored resource is neither
    // completed nor rewritten here. Resource 901 gets one row per language, all with the English
    // text.
    EXPECT_EQ(query("SELECT resource_id, COUNT(*), MIN(text) FROM translation_resources GROUP BY resource_id"),
              "900\t1\tstored\n901\t4\tNew one\n");

    // The second request inserts nothing although the rows are gone: the resource counts as
    // handled after the first insert, and the table is not consulted again.
    query("DELETE FROM translation_resources WHERE resource_id = 901");
    dataAccess().area<da::IContentTranslationsData>()->ensureTranslatorResource(901);
    EXPECT_EQ(query("SELECT COUNT(*) FROM translation_resources WHERE resource_id = 901"), "0\n");

    factory.updater = nullptr;
    dataAccess().area<da::IContentTranslationsData>()->ensureTranslatorResource(902);
    EXPECT_EQ(query("SELECT COUNT(*) FROM translation_resources WHERE resource_id = 902"), "0\n");
}

// The letter ends both the name and the guid, so it must be a hexadecimal digit: 'a' gives "Rule
// a" and a guid ending in a.
std::string contentRule(char letter)
{
    return std::string("<rule><description><name>Rule ") + letter +
           "</name><category>Test</category>"
           "<guid>11111111-0000-0000-0000-00000000000" +
           letter +
           "</guid><severity>80</severity></description>"
           "<definition><message>m</message></definition><actions><action name='KillProcess'/></actions></rule>";
}

class ContentUpdateTest : public vqtest::RulesContentTest
{
protected:
    void SetUp() override
    {
        RulesContentTest::SetUp();
        // The tag must be in the table before the update runs, because a translation for an
        // unknown tag name is skipped.
        query("INSERT INTO tags (name) VALUES ('Ransomware')");
        // The key is the number under which the update finds each kind of content: 1 for rules, 4
        // for exclusions, 5 for rule texts, 7 for techniques and 8 for tag translations. Tests
        // replace or erase single entries to break one step.
        module->documents[1] = "<rules>" + contentRule('a') + contentRule('b') + "</rules>";
        // The exclusion refers to rule a by its guid, one of the two rules in document 1.
        module->documents[4] =
            "<exclusions><exclusionMetadata><guid>22222222-0000-0000-0000-00000000000a</guid><rule-refs><rule-ref>"
            "11111111-0000-0000-0000-00000000000a</rule-ref></rule-refs><rule><description><name>E</name>"
            "<category>Exclusion</category></description></rule></exclusionMetadata></exclusions>";
        module->documents[5] = "<ruletranslations><b locale='ja-jp'><rule guid='11111111-0000-0000-0000-00000000000a'>"
                               "<t part='1'>A-ja</t></rule></b></ruletranslations>";
        module->documents[6] = "<tags/>";
        module->documents[7] = "<mitres><t id='T1059'>Command</t></mitres>";
        module->documents[8] = "<tagstranslations><b locale='ja-jp'><tag tag_name='Ransomware'><tran>R-ja</tran></tag>"
                               "</b></tagstranslations>";
    }

    void run(bool force = false)
    {
        // The module is handed over through a callable, so changes a test makes to its documents,
        // build number or availability between two runs take effect in the next one.
        rules::TranslationUpdater::updateFromEdrServerModule(
            log, changes, [this] { return module; },
            da::supplyDataAreas<da::IConfigurationData, da::IStoredRulesData, da::IRulesEditingData,
                                da::IObjectTagsData, da::IContentTranslationsData, da::IGroupsData>(factory),
            &notifications, force, false, utils::defaultTimeSource());
    }
    std::string storedBuild() { return query("SELECT value FROM config WHERE name = 'edrServerDataModuleBuild'"); }

    std::shared_ptr<vqtest::FakeEdrModule> module = std::make_shared<vqtest::FakeEdrModule>();
    CountingRulesChanges changes;
    RecordingNotifications notifications;
};

TEST_F(ContentUpdateTest, WithoutStoredBuildEverythingIsInstalledAndTheBuildRecorded)
{
    run();
    EXPECT_EQ(storedBuild(), "1200\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules WHERE status = 0"), "2\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM exclusions WHERE state = 0"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM rule_localization"), "1\n");
    EXPECT_EQ(query("SELECT text FROM tags_localization"), "R-ja\n");
    EXPECT_EQ(query("SELECT name FROM mitre_techniques"), "Command\n");
    EXPECT_EQ(changes.calls, 1);
    ASSERT_EQ(notifications.updates.size(), 1u);
    // The tuple holds the module build, then two rules and one exclusion, matching the rows
    // counted above.
    EXPECT_EQ(notifications.updates[0], std::make_tuple(1200u, std::uint64_t{2}, std::uint64_t{1}));
    EXPECT_TRUE(log.contains("EdrServer module build 1200 found. Rules and extensions are from build 0"));
    EXPECT_TRUE(log.contains("Update from EdrServer module build 1200 finished in "));
}

TEST_F(ContentUpdateTest, AnUpToDateDatabaseIsNotTouched)
{
    query("INSERT INTO config (name, value) VALUES ('edrServerDataModuleBuild', '1200')");
    run();
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules"), "0\n");
    EXPECT_EQ(changes.calls, 0);
    std::vector<std::string> lines;
    // Lines below Info are ignored; at Info and above, the message about the skipped update must
    // be the only one.
    for (const auto& [level, text] : log.lines())
        if (level >= Info)
            lines.push_back(text);
    EXPECT_EQ(lines, std::vector<std::string>{"EdrServer module is up to date or was force-skipped"});

    // A negative stored build counts as newer than any module build.
    query("UPDATE config SET value = ' -5x' WHERE name = 'edrServerDataModuleBuild'");
    run();
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules"), "0\n");
}

TEST_F(ContentUpdateTest, AModuleWithoutBuildInstallsOnEveryRunAndRecordsNothing)
{
    // With this build number the second run is not skipped as up to date, and the config table
    // gets no build entry.
    module->buildNumber = 65535;
    run();
    run();
    EXPECT_EQ(storedBuild(), "");
    EXPECT_EQ(changes.calls, 2);
    // The second run changed nothing: no notification, but the agents still heard of it.
    EXPECT_EQ(notifications.updates.size(), 1u);
}

TEST_F(ContentUpdateTest, WithoutTagTranslationsTheRestIsStillInstalled)
{
    // Only the step without its document is lost. The remaining steps run, and the build is
    // recorded, so the next unforced run would count the module as up to date.
    module->documents.erase(8);
    run();
    EXPECT_TRUE(log.contains("Did not found tags localization."));
    EXPECT_EQ(query("SELECT COUNT(*) FROM exclusions WHERE state = 0"), "1\n");
    EXPECT_EQ(query("SELECT name FROM mitre_techniques"), "Command\n");
    EXPECT_EQ(storedBuild(), "1200\n");
}

TEST_F(ContentUpdateTest, FailuresEndTheRunBeforeTheBuildIsRecorded)
{
    // An unavailable module is logged and the run returns normally, so the same test can go on
    // with the next failure.
    module->available = false;
    run();
    EXPECT_TRUE(log.contains("dynamic_rules_data error. Cant' get EdrServer module. EdrServer module update skipped"));

    module->available = true;
    // A rule without a guid stops the run where rules are loaded. The exception is logged, not
    // thrown, and neither the build nor the change handler is reached.
    module->documents[1] =
        "<rules><rule><description><name>No guid</name><category>C</category></description></rule></rules>";
    run();
    EXPECT_TRUE(log.contains(
        "dynamic_rules_data error. There was a problem while loading the rule from the XML. A GUID can't be null."));
    EXPECT_EQ(storedBuild(), "");
    EXPECT_EQ(changes.calls, 0);

    // A stored build without digits cannot be compared with the module's, and here the exception
    // does leave the run.
    query("INSERT INTO config (name, value) VALUES ('edrServerDataModuleBuild', 'abc')");
    EXPECT_THROW(run(), std::invalid_argument);
}

TEST_F(ContentUpdateTest, AForcedRunInstallsAnUpToDateModule)
{
    run();
    // The stored build equals the module's by now, so only the flag makes this run install. The
    // agents are told again, but no second notification follows, because the rules and exclusions
    // are already as the module has them.
    run(true);
    EXPECT_EQ(changes.calls, 2);
    EXPECT_EQ(notifications.updates.size(), 1u);
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules"), "2\n");
}

}  // namespace
