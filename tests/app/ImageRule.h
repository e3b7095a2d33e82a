#pragma once

// A detection rule on a process image's file name, stored and enabled as the console stores rules, for the
// end-to-end tests whose uploads should raise an alarm.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <boost/uuid/random_generator.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "common/vocabulary/rules/RuleActionNames.h"
#include "db/access/DataAccessRecords.h"
#include "db/access/DataAreas.h"
#include "db/access/GroupRecords.h"
#include "db/access/IDataAccessFactory.h"
#include "db/access/IRulesEditingData.h"

namespace servertest
{

// A process start rule on the image's file name, raising an alarm and taking the further actions named.
inline std::string imageRule(const std::string& name, const std::string& fileName,
                             const std::vector<std::string>& actions = {})
{
    std::string actionElements = "<action name=\"TriggerDetection\"/>";
    for (const std::string& action : actions)
        actionElements += fmt::format("<action name=\"{}\"/>", action);
    return fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>{}</name>"
                       "<category>Test</category><severity>60</severity></description><definition><process>"
                       "<condition component=\"FileItem\" property=\"FileName\" condition=\"is\" value=\"{}\"/>"
                       "</process></definition><actions>{}</actions></rule>",
                       name, fileName, actionElements);
}

// Stores the rule in the root group and enables it; its id, -1 when it could not be stored.
inline int storeImageRule(da::IDataAccessFactory& factory, const std::string& name, const std::string& fileName,
                          const std::vector<std::string>& actions = {})
{
    da::DataAreas access = factory.create();
    da::RuleToStore rule;
    rule.name = std::u16string(name.begin(), name.end());
    rule.message = u"message";
    rule.category = u"Test";
    rule.severityScore = 60;
    rule.guid = boost::uuids::random_generator()();
    rule.actions = 0x1;
    const auto& names = rules::ruleActionNames();
    for (const std::string& action : actions)
        if (const auto it = std::find(names.begin(), names.end(), action); it != names.end())
            rule.actions |= 1u << static_cast<unsigned>(it - names.begin());
    rule.accessGroupUuid = da::rootGroupUuid;
    const int id = access.area<da::IRulesEditingData>()
                       ->updateRuleByGuid(rule, imageRule(name, fileName, actions), true, {1}, da::RuleFlags(8), false,
                                          nullptr, 1200u)
                       .ruleId;
    EXPECT_TRUE(access.area<da::IRulesEditingData>()->markRuleWithEnabled(id, true, nullptr));
    return id;
}

}  // namespace servertest
