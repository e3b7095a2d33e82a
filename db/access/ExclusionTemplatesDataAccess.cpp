// The pre-filled exclusion the console's wizard starts from: the values seen on the selected alarms or
// scripts, the rules involved and the computers they happened on.
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/utils/HexText.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/access/DigestColumn.h"
#include "db/access/ExclusionTemplateForWizard.h"
#include "db/access/ExclusionTemplatesDataAccess.h"
#include "db/access/ResultSetReaders.h"
#include "db/access/RulesContentRecords.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace da
{

namespace
{

// The selector of the script rules in the script rule statement.
constexpr unsigned kScriptRulesSelector = 2;
constexpr std::int32_t kElfFileFlag = 0x400;
// Signature types below this are no signature worth excluding by.
constexpr std::int32_t kLowestExcludableSignType = 50;

void exclusionTemplateTidy(std::vector<std::string>& values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    values.erase(std::remove(values.begin(), values.end(), std::string()), values.end());
}

void exclusionTemplateTidy(da::ExclusionConditionGroup& group)
{
    for (auto* list : {&group.fileNames, &group.filePaths, &group.cmdLines, &group.signers, &group.sha1Hashes,
                       &group.sha256Hashes, &group.users})
        exclusionTemplateTidy(*list);
}

// The computer of a row, once per operation: the first of its rows names it.
void exclusionTemplateAddTarget(dbc::ResultSet& rows, std::uint32_t first, std::set<std::int64_t>& seen,
                                std::vector<da::Target>& targets)
{
    const std::int64_t id = rows.getInt64(first);
    if (id <= 0 || !seen.insert(id).second)
        return;
    da::Target target;
    target.id = static_cast<std::int32_t>(id);
    target.parentId = static_cast<std::int32_t>(rows.getInt64(first + 1));
    if (const auto uuid = da::getOptionalUuid(rows, first + 2))
        target.uuid = *uuid;
    target.fqdn = rows.getString(first + 3);
    target.name = rows.getString(first + 4);
    target.isTreeGroup = rows.getBool(first + 5);
    target.status = static_cast<std::int32_t>(rows.getInt64(first + 6));
    targets.push_back(std::move(target));
}

std::string exclusionTemplateText(dbc::ResultSet& rows, std::uint32_t column)
{
    return rows.isNull(column) ? std::string() : rows.getString(column);
}

}  // namespace

da::ExclusionTemplateForWizard
ExclusionTemplatesDataAccess::getAlarmsExclusion(da::ExclusionTemplateForWizard proposal,
                                                 const std::vector<std::int64_t>& alarmIds)
{
    da::ExclusionTemplateForWizard* exclusion = &proposal;
    exclusion->state = 0;
    // No alarm, nothing to read: an empty list would make "IN ()".
    if (alarmIds.empty())
        return proposal;
    const dbc::SqlRequest request = statements().formatStatement(
        dbc::sqlStatement<"GET_ALARMS_EXCLUSION">(), dbc::SqlFragment(fmt::format("{}", fmt::join(alarmIds, ","))));
    // Every attempt starts from what the caller gave.
    const da::ExclusionTemplateForWizard original = *exclusion;
    retrySqlCall([&](dbc::Connection* connection) {
        *exclusion = original;
        auto& simple = exclusion->definition.simpleDefinition;
        auto& own = simple.process;
        auto& related = simple.parentProcess;
        std::set<std::int64_t> seenTargets;
        std::optional<std::int32_t> signType;
        auto prepared = connection->prepareStatement(request);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            own.fileNames.push_back(exclusionTemplateText(*rows, 0));
            own.filePaths.push_back(renderPath(rows->getUInt32(1), exclusionTemplateText(*rows, 2)));
            if ((rows->getInt32(3) & kElfFileFlag) != 0)
                simple.referToElfFile = true;
            own.signers.push_back(exclusionTemplateText(*rows, 4));
            if (!rows->isNull(5))
            {
                const std::int32_t type = rows->getInt32(5);
                if (type >= kLowestExcludableSignType && (!signType || type < *signType))
                    signType = type;
            }
            own.sha1Hashes.push_back(da::readDigestColumnHex<20>(*rows, 6));
            own.sha256Hashes.push_back(da::readDigestColumnHex<32>(*rows, 7));
            exclusionTemplateAddTarget(*rows, 8, seenTargets, exclusion->targets);
            own.users.push_back(exclusionTemplateText(*rows, 15));
            const std::int32_t familyId = rows->getInt32(16);
            if (familyId >= 1)
            {
                da::RuleBasicInfo rule;
                rule.ruleFamilyId = familyId;
                rule.severityScore = rows->getInt32(17);
                rule.severity = da::severityClassOfScore(rule.severityScore);
                rule.name = exclusionTemplateText(*rows, 18);
                rule.category = exclusionTemplateText(*rows, 19);
                rule.author = exclusionTemplateText(*rows, 20);
                exclusion->rulesSummary.push_back(std::move(rule));
            }
            // The related process: columns 22 on, all NULL when the alarm's process has none.
            if (!rows->isNull(21))
            {
                related.fileNames.push_back(exclusionTemplateText(*rows, 22));
                related.filePaths.push_back(renderPath(rows->getUInt32(23), exclusionTemplateText(*rows, 24)));
                related.signers.push_back(exclusionTemplateText(*rows, 25));
                related.sha1Hashes.push_back(da::readDigestColumnHex<20>(*rows, 26));
                related.sha256Hashes.push_back(da::readDigestColumnHex<32>(*rows, 27));
                related.users.push_back(exclusionTemplateText(*rows, 28));
                related.cmdLines.push_back(exclusionTemplateText(*rows, 29));
            }
            own.cmdLines.push_back(exclusionTemplateText(*rows, 30));
        }
        if (signType)
            own.signType = signType;
        exclusionTemplateTidy(own);
        exclusionTemplateTidy(related);
        auto& rules = exclusion->rulesSummary;
        std::stable_sort(rules.begin(), rules.end(),
                         [](const auto& a, const auto& b) { return a.ruleFamilyId < b.ruleFamilyId; });
        rules.erase(std::unique(rules.begin(), rules.end(),
                                [](const auto& a, const auto& b) { return a.ruleFamilyId == b.ruleFamilyId; }),
                    rules.end());
        if (rules.size() == 1)
            exclusion->definition.name = rules.front().name;
        return true;
    });
    return proposal;
}

da::ExclusionTemplateForWizard
ExclusionTemplatesDataAccess::getScriptsExclusion(da::ExclusionTemplateForWizard proposal,
                                                  const std::vector<std::int64_t>& scriptIds)
{
    da::ExclusionTemplateForWizard* exclusion = &proposal;
    exclusion->state = 0;
    if (scriptIds.empty())
        return proposal;
    const dbc::SqlRequest request = statements().formatStatement(
        dbc::sqlStatement<"GET_SCRIPTS_EXCLUSION">(), dbc::SqlFragment(fmt::format("{}", fmt::join(scriptIds, ","))));
    const dbc::SqlRequest rulesRequest =
        statements().formatStatement(dbc::sqlStatement<"GET_SCRIPT_RULE">(), kScriptRulesSelector);
    const da::ExclusionTemplateForWizard original = *exclusion;
    retrySqlCall([&](dbc::Connection* connection) {
        *exclusion = original;
        auto& own = exclusion->definition.simpleDefinition.process;
        std::set<std::int64_t> seenTargets;
        {
            auto prepared = connection->prepareStatement(request);
            auto rows = prepared->executeQuery();
            while (rows && rows->next())
            {
                exclusionTemplateAddTarget(*rows, 0, seenTargets, exclusion->targets);
                own.users.push_back(exclusionTemplateText(*rows, 7));
                own.cmdLines.push_back(exclusionTemplateText(*rows, 8));
            }
        }
        exclusionTemplateTidy(own.cmdLines);
        exclusionTemplateTidy(own.users);
        auto prepared = connection->prepareStatement(rulesRequest);
        prepared->setInt32(0, languageId());
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            da::RuleBasicInfo rule;
            rule.ruleFamilyId = rows->getInt32(0);
            rule.severityScore = rows->getInt32(1);
            rule.severity = da::severityClassOfScore(rule.severityScore);
            rule.name = exclusionTemplateText(*rows, 2);
            rule.category = exclusionTemplateText(*rows, 3);
            rule.author = exclusionTemplateText(*rows, 4);
            exclusion->rulesSummary.push_back(std::move(rule));
        }
        return true;
    });
    return proposal;
}

}  // namespace da
