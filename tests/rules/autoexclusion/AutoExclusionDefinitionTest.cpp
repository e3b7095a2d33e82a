#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "db/access/AlarmExclusionProperties.h"
#include "rules/autoexclusion/AutoExclusionCreator.h"
#include "rules/autoexclusion/AutoExclusionDefinition.h"
#include "rules/autoexclusion/AutoExclusionStrategies.h"

namespace
{

using rules::AlarmProperty;
using Values = std::vector<std::pair<AlarmProperty, std::string>>;

// A strategy of the setting after analysing ten alarms of each value list.
std::unique_ptr<rules::AnalysisStrategy> analysed(const std::string& setting, const std::vector<Values>& kinds)
{
    auto strategy = rules::createAutoExclusionStrategy(rules::parseAutoExclusionStrategySetting(setting));
    std::vector<da::AlarmExclusionProperties> records;
    for (const Values& values : kinds)
        for (int i = 0; i < 10; ++i)
        {
            da::AlarmExclusionProperties record;
            record.alarmId = static_cast<std::int64_t>(records.size()) + 1;
            for (const auto& [property, value] : values)
                record.values[static_cast<std::size_t>(property)] = value;
            records.push_back(std::move(record));
        }
    EXPECT_TRUE(strategy->analyze(records)) << setting;
    return strategy;
}

// The definition element of the exclusion's XML.
std::string definitionOf(const rules::AutoExclusionDefinition& definition)
{
    const std::string xml = rules::writeExclusionXml("n", "", "Exclusion", definition);
    const std::size_t start = xml.find("<definition>");
    return start == std::string::npos ? xml : xml.substr(start);
}

TEST(AutoExclusionDefinition, ConditionsNameExactlyTheSelectedValues)
{
    struct Case
    {
        const char* what;
        std::string setting;
        std::vector<Values> alarms;
        std::string definition;
        bool advanced;
    };
    const Case cases[] = {
        {"two file names: one OR, simple form",
         "filename",
         {{{AlarmProperty::fileName, "a.exe"}}, {{AlarmProperty::fileName, "b.exe"}}},
         R"(<definition><process><operator type="OR"><condition component="FileItem" property="FileName" )"
         R"(condition="is" value="a.exe"/><condition component="FileItem" property="FileName" condition="is" )"
         R"(value="b.exe"/></operator></process></definition></rule>)",
         false},
        {"the process and its parent: advanced",
         "filename,parent.filename",
         {{{AlarmProperty::fileName, "a.exe"}, {AlarmProperty::parentFileName, "p.exe"}}},
         R"(<definition><process><condition component="FileItem" property="FileName" condition="is" )"
         R"(value="a.exe"/></process><parentprocess><condition component="FileItem" property="FileName" )"
         R"(condition="is" value="p.exe"/></parentprocess></definition></rule>)",
         true},
        {"an optional empty command line: isempty, advanced",
         "filename,~commandline",
         {{{AlarmProperty::fileName, "a.exe"}}},
         R"(<definition><process><operator type="AND"><condition component="FileItem" property="FileName" )"
         R"(condition="is" value="a.exe"/><condition component="ProcessInfo" property="CommandLine" )"
         R"(condition="isempty" value=""/></operator></process></definition></rule>)",
         true},
        {"signature scores 90 and 80: at least 80, written first",
         "signtype,filename,(0.2/0.9)",
         {{{AlarmProperty::signType, "90"}, {AlarmProperty::fileName, "a.exe"}},
          {{AlarmProperty::signType, "80"}, {AlarmProperty::fileName, "a.exe"}}},
         R"(<definition><process><operator type="AND"><condition component="Module" property="SignatureType" )"
         R"(condition="greaterOrEqual" value="80"/><condition component="FileItem" property="FileName" )"
         R"(condition="is" value="a.exe"/></operator></process></definition></rule>)",
         false},
        {"scores 90 and 70: below the minimum, no signature condition",
         "signtype,filename",
         {{{AlarmProperty::signType, "90"}, {AlarmProperty::fileName, "a.exe"}},
          {{AlarmProperty::signType, "70"}, {AlarmProperty::fileName, "a.exe"}}},
         R"(<definition><process><condition component="FileItem" property="FileName" condition="is" )"
         R"(value="a.exe"/></process></definition></rule>)",
         false},
        {"a WMI query with its escaped text: an operation, advanced",
         "wmiquery",
         {{{AlarmProperty::wmiQuery, "SELECT * FROM x WHERE a<\"b\" & c"}}},
         R"(<definition><operations><operation type="WmiQuery"><condition component="WmiQueryInfo" )"
         R"(property="Query" condition="starts" value="SELECT * FROM x WHERE a&lt;&quot;b&quot; &amp; c"/>)"
         R"(</operation></operations></definition></rule>)",
         true},
        {"a process not compromised: the Compromised property is 0",
         "filename,isnotcompromised",
         {{{AlarmProperty::fileName, "a.exe"}, {AlarmProperty::isNotCompromised, "1"}}},
         R"(<definition><process><operator type="AND"><condition component="FileItem" property="FileName" )"
         R"(condition="is" value="a.exe"/><condition component="ProcessInfo" property="Compromised" )"
         R"(condition="is" value="0"/></operator></process></definition></rule>)",
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto strategy = analysed(c.setting, c.alarms);
        const rules::AutoExclusionDefinition definition = rules::buildExclusionDefinition(*strategy);
        EXPECT_EQ(definitionOf(definition), c.definition);
        EXPECT_EQ(rules::isAdvancedDefinition(definition), c.advanced);
    }
}

TEST(AutoExclusionDefinition, ACompromisedProcessIsNeverExcluded)
{
    const auto compromised = analysed("filename,isnotcompromised",
                                      {{{AlarmProperty::fileName, "a.exe"}, {AlarmProperty::isNotCompromised, "0"}}});
    EXPECT_FALSE(rules::AutoExclusionCreator::isStrategyAcceptable(*compromised));
    const auto sound = analysed("filename,isnotcompromised",
                                {{{AlarmProperty::fileName, "a.exe"}, {AlarmProperty::isNotCompromised, "1"}}});
    EXPECT_TRUE(rules::AutoExclusionCreator::isStrategyAcceptable(*sound));
}

TEST(AutoExclusionDefinition, TheOperationKeyComesFromTheRulesOnlyOperationType)
{
    const auto rule = [](const std::string& operations) {
        return "<rule><definition><operations>" + operations + "</operations></definition></rule>";
    };
    EXPECT_EQ(rules::autoExclusionOperationKey(rule("<operation type='WmiQuery'/>")), rules::kAutoExclusionWmiQueryKey);
    EXPECT_EQ(rules::autoExclusionOperationKey(rule("<operation type='LoadDLL'/>")), rules::kAutoExclusionLoadDllKey);
    EXPECT_EQ(rules::autoExclusionOperationKey(rule("<operation type='OpenProcess'/>")),
              rules::kAutoExclusionOpenProcessKey);
    EXPECT_EQ(rules::autoExclusionOperationKey(rule("<operation type='WmiQuery'/><operation type='LoadDLL'/>")),
              rules::kAutoExclusionGeneralKey);
    EXPECT_EQ(rules::autoExclusionOperationKey(rule("<operation type='WriteFile'/>")), rules::kAutoExclusionGeneralKey);
    EXPECT_EQ(rules::autoExclusionOperationKey("not xml"), rules::kAutoExclusionGeneralKey);
}

}  // namespace
