/*
 * Checks the conversions of stored data that belong to a database update, with config, users and
 * rules held in memory so that no database is needed. Config rows carry the state between runs:
 * one collects the flags of the rule conversions already done, another requests the rewrite of
 * user settings and presets and is removed once that has succeeded. The rewriting of list filters
 * is tested by itself on JSON texts and then through the handler, which reads the settings,
 * converts them and writes them back. The parsing of stored numbers comes last.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/json/JsonValue.h"
#include "db/schema/ConfigDataAccess.h"
#include "db/schema/InstallerError.h"
#include "db/schema/ListFilterConverter.h"
#include "db/schema/UpdateDatabaseHandler.h"
#include "support/RecordingReporter.h"

namespace
{

// Keeps the config table in a public map, so a test can prepare rows and read them back without
// going through the interface.
class MemoryConfig : public dbc::IConfigDataAccess
{
public:
    bool getConfigValue(const std::string& key, std::string& value) override
    {
        // An unreadable table is reported by throwing, since false already means that the row is
        // missing.
        if (failReads)
            throw std::runtime_error("config unreadable");
        auto found = rows.find(key);
        // A missing key leaves the caller's value as it was.
        if (found == rows.end())
            return false;
        value = found->second;
        return true;
    }
    bool setConfigValue(const std::string& key, const std::string& value) override
    {
        rows[key] = value;
        return true;
    }
    bool removeConfigValue(const std::string& key) override
    {
        rows.erase(key);
        return true;
    }
    // The version calls answer without touching the rows, so they cannot disturb what a test
    // checks there.
    bool getLastCommittedServerVersion(std::string&) override { return false; }
    bool commitLastServerVersion(const std::string&) override { return true; }

    std::map<std::string, std::string> rows;
    bool failReads = false;
};

class RecordingRuleConverter : public dbc::IStoredRuleConverter
{
public:
    // Keeps the flags of each call and counts one converted rule per call, so the total in the
    // result must equal the number of calls.
    void convert(std::uint32_t flags, dbc::DatabaseUpdateResult& result) override
    {
        calls.push_back(flags);
        result.convertedRules += 1;
    }
    std::vector<std::uint32_t> calls;
};

class MemoryUsers : public dbc::IUserSettingsDataAccess
{
public:
    bool getUsersSettings(std::vector<dbc::StoredUserSetting>& out) override
    {
        out = settings;
        return true;
    }
    bool setUserSettings(const std::string& user, const std::string& section, const std::string& value) override
    {
        // A refused write is reported by the return value and not by an exception, and the stored
        // setting stays unchanged.
        if (failWrites)
            return false;
        // Only an existing setting is changed; an unknown user or section adds no row, yet the
        // call still succeeds.
        for (auto& s : settings)
            if (s.userUuid == user && s.section == section)
                s.value = value;
        return true;
    }
    bool getUsersPresets(std::vector<dbc::StoredUserPreset>& out) override
    {
        // The count lets a test see whether the handler got as far as the presets.
        ++presetReads;
        out = presets;
        return true;
    }
    bool updatePreset(const std::string& user, const std::string& section, const std::string& name,
                      const std::string& value) override
    {
        for (auto& p : presets)
            if (p.userUuid == user && p.section == section && p.presetName == name)
                p.value = value;
        return true;
    }
    bool getTalisoUserUuid(const std::string& name, std::string& uuid) override
    {
        // One name is known; any other is reported as not found and leaves uuid untouched.
        if (name == "alice")
        {
            uuid = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
            return true;
        }
        return false;
    }

    std::vector<dbc::StoredUserSetting> settings;
    std::vector<dbc::StoredUserPreset> presets;
    bool failWrites = false;
    int presetReads = 0;
};

TEST(UpdateDatabaseHandler, RuleConversionsSkipThoseRecordedAsDone)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> stored;
        bool cloud;
        std::vector<std::uint32_t> calls;
        std::optional<std::string> storedAfter;
    };
    // The values are sets of bits: a run on premises requests 5 (1 + 4), a cloud run 7 (1 + 2 +
    // 4). Bits already stored are taken off the request and the new ones added afterwards: with 1
    // stored, the cloud run converts 7 - 1 = 6 and stores 7. A stored 7 covers a request for 5, so
    // nothing is called and the 7 stays. The values 16, 0 and "abc" count as nothing done.
    const std::vector<Case> cases = {
        {"nothing done on premises", std::nullopt, false, {5}, "5"},
        {"targets done, cloud", "1", true, {6}, "7"},
        {"16 is not a set of done flags", "16", false, {5}, "5"},
        {"0 is not either", "0", true, {7}, "7"},
        {"text is no number", "abc", true, {7}, "7"},
        {"all requested done", "5", false, {}, "5"},
        {"more than requested done", "7", false, {}, "7"},
    };
    for (const auto& c : cases)
    {
        vqtest::RecordingReporter log;
        MemoryConfig config;
        // Without a stored value the row is left out altogether, which is a different case from an
        // empty or zero value.
        if (c.stored)
            config.rows["rulesToTargetConverted"] = *c.stored;
        RecordingRuleConverter rules;
        dbc::DatabaseUpdateResult result;
        // No user access is passed, so the run is limited to the rule conversion.
        dbc::UpdateDatabaseHandler(log, config, nullptr, &rules, c.cloud).run(result);
        EXPECT_EQ(rules.calls, c.calls) << c.name;
        EXPECT_EQ(config.rows["rulesToTargetConverted"], *c.storedAfter) << c.name;
        EXPECT_EQ(result.convertedRules, c.calls.size()) << c.name;
    }
}

TEST(UpdateDatabaseHandler, WithoutRuleConverterTheConversionStaysRequested)
{
    vqtest::RecordingReporter log;
    MemoryConfig config;
    config.rows["rulesToTargetConverted"] = "1";
    dbc::DatabaseUpdateResult result;
    dbc::UpdateDatabaseHandler(log, config, nullptr, nullptr, false).run(result);
    // A stored 1 leaves 4 of the requested 5 open. Since nothing was converted, it must not be
    // recorded as done, or a later run with a converter would skip it.
    EXPECT_EQ(config.rows["rulesToTargetConverted"], "1");
}

TEST(UpdateDatabaseHandler, FailuresBecomeInstallerErrorsWithTheirText)
{
    vqtest::RecordingReporter log;
    MemoryConfig config;
    // The first read throws a plain runtime error, which has to come out as an InstallerError with
    // message 298 and the original text.
    config.failReads = true;
    dbc::DatabaseUpdateResult result;
    try
    {
        dbc::UpdateDatabaseHandler(log, config, nullptr, nullptr, false).run(result);
        ADD_FAILURE() << "no error";
    }
    catch (const dbc::InstallerError& e)
    {
        EXPECT_EQ(e.messageId(), 298);
        EXPECT_STREQ(e.what(), "config unreadable");
    }
}

// Runs the converter with a lookup that knows one user. An empty result means that nothing had to
// be rewritten, so the caller has nothing to store.
std::optional<std::string> convertFilters(const std::string& section, const std::string& json)
{
    const dbc::ListFilterConverter converter([](const std::string& name) -> std::optional<std::string> {
        if (name == "alice")
            return "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
        return std::nullopt;
    });
    return converter.convert(section, utils::JsonValue::parseTextShared(json, true));
}

TEST(ListFilterConverter, RewritesUserNameFiltersAndAllActiveButtonGroups)
{
    struct Case
    {
        const char* name;
        std::string section;
        std::string json;
        std::optional<std::string> converted;
    };
    // The same author filter becomes creatorUuid in exclusions and authorUuid elsewhere, and a
    // name that the lookup does not know becomes an empty value. Buttons form a group by the text
    // before the colon: sev:high and sev:low are both active, so both are set to 0, while "other"
    // has no colon and stays active. If one of the group is inactive, the group is left alone.
    const std::vector<Case> cases = {
        {"author in exclusions", "exclusions",
         R"({"localFilters":{"common":[{"id":"author","type":"text","value":"alice"}]}})",
         R"({"localFilters":{"common":[{"id":"creatorUuid","type":"userSelect","value":"3f2504e0-4f89-11d3-9a0c-0305e82c3301"}]}})"},
        {"author elsewhere, unknown user", "incidents",
         R"({"localFilters":{"common":[{"id":"author","type":"text","value":"bob"}]}})",
         R"({"localFilters":{"common":[{"id":"authorUuid","type":"userSelect","value":""}]}})"},
        {"value that is no text is kept", "alarms",
         R"({"localFilters":{"common":[{"id":"assigneeName","type":"text","value":3}]}})",
         R"({"localFilters":{"common":[{"id":"assigneeUuid","type":"userSelect","value":3}]}})"},
        {"other text filters stay", "alarms",
         R"({"localFilters":{"common":[{"id":"hostName","type":"text","value":"alice"}]}})", std::nullopt},
        {"active group of two becomes inactive", "alarms",
         R"({"localFilters":{"common":[{"id":"sev:high","type":"button","active":true},)"
         R"({"id":"sev:low","type":"button","active":true},{"id":"other","type":"button","active":true}]}})",
         R"({"localFilters":{"common":[{"active":0,"id":"sev:high","type":"button"},)"
         R"({"active":0,"id":"sev:low","type":"button"},{"active":true,"id":"other","type":"button"}]}})"},
        {"partly active group stays", "alarms",
         R"({"localFilters":{"common":[{"id":"sev:high","type":"button","active":true},)"
         R"({"id":"sev:low","type":"button","active":false}]}})",
         std::nullopt},
        {"no local filters", "alarms", R"({"columns":[1,2]})", std::nullopt},
        {"empty filters", "alarms", R"({"localFilters":{"common":[]}})", std::nullopt},
        {"filters not a list", "alarms", R"({"localFilters":{"common":{"id":"author"}}})", std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto converted = convertFilters(c.section, c.json);
        if (!c.converted)
        {
            EXPECT_FALSE(converted) << c.name << ": " << converted.value_or("");
            continue;
        }
        // Ends the test here if there is no text, since the next line reads the value.
        ASSERT_TRUE(converted) << c.name;
        // Compared as documents: the writer orders the members of an object.
        EXPECT_EQ(*converted, utils::JsonValue::writeShared(utils::JsonValue::parseTextShared(*c.converted, true)))
            << c.name;
    }
}

TEST(UpdateDatabaseHandler, SettingsAndPresetsAreRewrittenOnRequestOnce)
{
    const std::string authorFilter = R"({"localFilters":{"common":[{"id":"author","type":"text","value":"alice"}]}})";
    vqtest::RecordingReporter log;
    MemoryConfig config;
    MemoryUsers users;
    // The three settings differ in kind: one to be rewritten, one that is not valid JSON and one
    // without filters.
    users.settings = {{"u1", "incidents", authorFilter}, {"u2", "incidents", "{not json"}, {"u3", "alarms", "{}"}};
    users.presets = {{"u1", "exclusions", "mine", authorFilter}};
    dbc::DatabaseUpdateResult result;

    // Without the request row nothing is touched.
    dbc::UpdateDatabaseHandler(log, config, &users, nullptr, false).updateUserSettingsAndPresets();
    EXPECT_EQ(users.settings[0].value, authorFilter);

    // The presence of this row is the request; a fresh handler then finds it through the same
    // config.
    config.rows["updateUserSettingsAndPresets_2_3"] = "1";
    dbc::UpdateDatabaseHandler(log, config, &users, nullptr, false).updateUserSettingsAndPresets();
    EXPECT_NE(users.settings[0].value.find("\"authorUuid\""), std::string::npos);
    // A setting that cannot be parsed is logged and kept as it is, and it does not stop the
    // rewriting of the others.
    EXPECT_EQ(users.settings[1].value, "{not json");
    EXPECT_TRUE(log.contains("Unable to update setting 'incidents' for user u2"));
    // The preset holds the same filter as the first setting but belongs to exclusions, hence the
    // other id.
    EXPECT_NE(users.presets[0].value.find("\"creatorUuid\""), std::string::npos);
    // The request is removed although one setting was unreadable, so the next update does not
    // repeat the work.
    EXPECT_EQ(config.rows.count("updateUserSettingsAndPresets_2_3"), 0u);
}

TEST(UpdateDatabaseHandler, FailedWriteKeepsTheRequestForTheNextUpdate)
{
    vqtest::RecordingReporter log;
    MemoryConfig config;
    config.rows["updateUserSettingsAndPresets_2_3"] = "1";
    MemoryUsers users;
    // The filter has to be one that the converter rewrites; otherwise no write would be tried and
    // none could fail.
    users.settings = {{"u1", "alarms", R"({"localFilters":{"common":[{"id":"ahUser","type":"text","value":"x"}]}})"}};
    users.failWrites = true;
    dbc::UpdateDatabaseHandler(log, config, &users, nullptr, false).updateUserSettingsAndPresets();
    EXPECT_TRUE(log.contains("Unable to set updated setting 'alarms' for user u1"));
    // A failed write ends the work before the presets are read.
    EXPECT_EQ(users.presetReads, 0);
    // The row stays, so the next update tries again.
    EXPECT_EQ(config.rows["updateUserSettingsAndPresets_2_3"], "1");
}

TEST(StoredConfigInt, ParsesLeadingDecimalNumber)
{
    // Digits are read up to the first other character, and text without a leading number gives no
    // value. 2147483648 is one more than an int can hold and gives none, while the smallest int is
    // accepted. That one is written as a subtraction because the literal 2147483648 is itself too
    // large for an int.
    const std::vector<std::pair<std::string, std::optional<int>>> cases = {
        {"7", 7},
        {"-12", -12},
        {"5abc", 5},
        {"", std::nullopt},
        {"x1", std::nullopt},
        {"2147483648", std::nullopt},
        {"-2147483648", -2147483647 - 1},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(dbc::parseStoredConfigInt(text), expected) << text;
}

}  // namespace
