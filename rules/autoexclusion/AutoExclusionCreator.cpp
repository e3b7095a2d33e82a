/*
 * Turns a rule's recent alarms into one exclusion, or reuses a known exclusion with the same
 * definition. Control starts in generateAutoExclusionForRule: the rule's XML picks a strategy
 * list, the provider supplies alarm records, and selectStrategy runs the list over them and
 * returns the best acceptable strategy. That strategy's values then become the targets, the
 * condition groups and the XML, and storeExclusion decides between extending, attaching and
 * creating. Strategies keep the result of their last successful analysis, so values and score may
 * be read only after selectStrategy and before the same strategies analyse another rule.
 */
#include "rules/autoexclusion/AutoExclusionCreator.h"

#include <algorithm>
#include <charconv>
#include <set>

#include <boost/uuid/random_generator.hpp>
#include <pugixml.hpp>

#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "db/access/AlarmExclusionProperties.h"
#include "db/access/Exclusion.h"
#include "db/access/IAutoExclusionsData.h"
#include "db/access/RuleInfoForAutoexclusion.h"
#include "db/notifications/NotificationHandler.h"
#include "rules/alarms/FloodPreventionHandler.h"
#include "rules/autoexclusion/AutoExclusionDefinition.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/model/EOperationType.h"

namespace rules
{
namespace
{

constexpr const char* kAuthor = "Korvan";
constexpr const char* kCategory = "Exclusion";

// Better first: more alarms covered, then more properties, then fewer values.
bool ranksBefore(const AnalysisStrategy* a, const AnalysisStrategy* b)
{
    // Each later criterion counts only when the earlier ones are equal. With 90 alarms covered on
    // both sides, three properties beat two; with three each, four values beat six. Complete ties
    // return false both ways, as std::stable_sort requires, and so keep their order in the
    // strategy list.
    const StrategyScore& x = a->score();
    const StrategyScore& y = b->score();
    if (x.covered != y.covered)
        return x.covered > y.covered;
    if (x.propertyCount != y.propertyCount)
        return x.propertyCount > y.propertyCount;
    return x.valueCount < y.valueCount;
}

// AnalysisStrategy::values appends to its argument, so a fresh list is used here to get one
// property's values alone.
std::vector<std::string> valuesOf(const AnalysisStrategy& strategy, AlarmProperty property)
{
    std::vector<std::string> values;
    strategy.values(property, values);
    return values;
}

void fillSimpleGroup(const AnalysisStrategy& strategy, int base, bool withUser, da::ExclusionConditionGroup& group)
{
    // The process fields and their parent copies have the same order in AlarmProperty, so adding
    // the base is enough: with base 11, sha256 (6) becomes parentSha256 (17). Reordering either
    // block in the enum would silently fill the wrong lists.
    auto at = [&](AlarmProperty property) {
        return valuesOf(strategy, static_cast<AlarmProperty>(base + static_cast<int>(property)));
    };
    group.fileNames = at(AlarmProperty::fileName);
    group.filePaths = at(AlarmProperty::filePath);
    group.cmdLines = at(AlarmProperty::commandLine);
    group.signers = at(AlarmProperty::signerName);
    group.sha1Hashes = at(AlarmProperty::sha1);
    group.sha256Hashes = at(AlarmProperty::sha256);
    // The user name has no copy in the parent block, so it is read without the base and requested
    // for the process itself only.
    if (withUser)
        group.users = valuesOf(strategy, AlarmProperty::userName);
}

}  // namespace

// Gives the rule a key of its own only if its operations are all of one type and that type is one
// of the three special ones. XML that cannot be parsed, a rule without operations and a mix of
// types all end in the general key.
std::uint8_t autoExclusionOperationKey(const std::string& ruleXml)
{
    pugi::xml_document document;
    if (!document.load_string(ruleXml.c_str()))
        return kAutoExclusionGeneralKey;
    // A set, so that repeated operations count once: a rule with two DLL load operations still has
    // one type and gets key 13, while one DLL load plus one process opening gives two types and
    // key 50.
    std::set<EOperationType> types;
    for (const pugi::xpath_node& node : document.select_nodes("//operations/operation"))
        types.insert(operationTypeFromName(utils::toWideReplacing(node.node().attribute("type").value())));
    if (types.size() != 1)
        return kAutoExclusionGeneralKey;
    // The enum value itself is the key, so the kAutoExclusion constants have to stay equal to the
    // matching EOperationType values.
    const auto key = static_cast<std::uint8_t>(*types.begin());
    if (key == kAutoExclusionWmiQueryKey || key == kAutoExclusionLoadDllKey || key == kAutoExclusionOpenProcessKey)
        return key;
    return kAutoExclusionGeneralKey;
}

AutoExclusionCreator::AutoExclusionCreator(IReporting& reporting, FloodPreventionHandler& floodPrevention,
                                           da::NotificationHandler& notifications,
                                           control_channel::IRulesEvaluationDataChangeHandler& rulesDataChange,
                                           da::IAutoExclusionsData& dataAccess, std::int32_t rootGroupId)
    : m_reporting(reporting),
      m_floodPrevention(floodPrevention),
      m_notifications(notifications),
      m_rulesDataChange(rulesDataChange),
      m_dataAccess(dataAccess),
      m_rootGroupId(rootGroupId)
{
}

bool AutoExclusionCreator::generateAutoExclusionForRule(std::int32_t ruleId, DataProvider& provider,
                                                        const StrategyMap& strategies, int* createdCount)
{
    const std::optional<da::RuleInfoForAutoexclusion> stored = m_dataAccess.getRuleInfoForAutoexclusion(ruleId);
    if (!stored)
    {
        m_reporting.info("Unable to get auto-exclusion info for rule {}", ruleId);
        return false;
    }
    const da::RuleInfoForAutoexclusion& info = *stored;
    const std::uint8_t operationType = autoExclusionOperationKey(info.ruleXml);
    // A special key without strategies of its own falls back to the general list. The provider is
    // still asked with the rule's own key below, not with the general one.
    auto found = strategies.find(operationType);
    if (found == strategies.end())
        found = strategies.find(kAutoExclusionGeneralKey);
    if (found == strategies.end())
        return false;
    const AnalysisStrategyList& list = found->second;
    if (m_analysisInfo)
    {
        m_reporting.info("Auto-exclusion strategies ({})", provider.mechanismName());
        for (std::size_t i = 0; i < list.size(); ++i)
            m_reporting.info("{:2}: {}", i + 1, describeStrategy(*list[i]));
    }

    std::vector<da::AlarmExclusionProperties> records;
    if (!provider.getAlarmExclusionProperties(info.ruleId, operationType, &records))
        return false;
    // The pointer is owned by the strategy map. Everything below reads the values and score this
    // analysis left in the strategy, so the map must outlive the call and must not be analysed
    // again meanwhile.
    const AnalysisStrategy* strategy = selectStrategy(list, records);
    if (!strategy)
        return false;
    const std::vector<int> targets = exclusionTargets(*strategy);

    da::Exclusion record;
    record.enabled = true;
    record.author = kAuthor;
    record.guid = boost::uuids::random_generator()();
    record.valueC = 1;
    record.definition.name = fmt::format("Auto exclusion for rule: {}", info.ruleName);
    record.definition.comment = fmt::format("Generated by {} mechanism", provider.mechanismName());
    record.definition.category = kCategory;
    record.ruleFamilyIds.push_back(info.ruleFamilyId);

    const AutoExclusionDefinition definition = buildExclusionDefinition(*strategy);
    // A definition that is not advanced has conditions on the process or on the parent but never
    // on both, which is why one simple group is filled and the other stays empty.
    record.definition.isAdvanced = isAdvancedDefinition(definition);
    if (!record.definition.isAdvanced)
    {
        if (!definition.process.empty())
            fillSimpleGroup(*strategy, 0, true, record.definition.simpleDefinition.process);
        else
            fillSimpleGroup(*strategy, static_cast<int>(AlarmProperty::parentFileName), false,
                            record.definition.simpleDefinition.parentProcess);
    }
    // The name may still change to be unique; the body is written again from the definition then.
    if (const std::optional<int> nameCounter = m_dataAccess.getExclusionNameCounter(record.definition.name))
        record.definition.name += fmt::format(" ({})", *nameCounter + 1);
    // Written after the name has its final form, since the name is part of the XML: a counter of 2
    // gives a name ending in (3) in both places. Simple exclusions need the text too, because
    // storeExclusion hashes it and hands it to the provider.
    record.definition.advancedDefinition =
        writeExclusionXml(record.definition.name, record.definition.comment, record.definition.category, definition);
    return storeExclusion(provider, strategy->score().latestAlarmId, record, targets, createdCount);
}

const AnalysisStrategy*
AutoExclusionCreator::selectStrategy(const AnalysisStrategyList& strategies,
                                     const std::vector<da::AlarmExclusionProperties>& records) const
{
    std::vector<const AnalysisStrategy*> successful;
    std::vector<const AnalysisStrategy*> all;
    for (const auto& strategy : strategies)
    {
        all.push_back(strategy.get());
        // Every strategy is run, even after one has succeeded, because the ranking compares the
        // scores of all that did.
        if (strategy->analyze(records))
            successful.push_back(strategy.get());
    }
    if (m_analysisInfo)
    {
        std::stable_sort(all.begin(), all.end(), ranksBefore);
        m_reporting.info("Auto-exclusion strategies rank:");
        for (const AnalysisStrategy* strategy : all)
            strategy->logAnalysis(m_reporting, records.size());
    }
    std::stable_sort(successful.begin(), successful.end(), ranksBefore);
    // An unacceptable strategy does not end the search; the next best one gets its chance, and
    // null is returned when none is left.
    for (const AnalysisStrategy* strategy : successful)
        if (isStrategyAcceptable(*strategy))
            return strategy;
    return nullptr;
}

bool AutoExclusionCreator::isStrategyAcceptable(const AnalysisStrategy& strategy)
{
    // Never an exclusion for a compromised process.
    for (AlarmProperty property : strategy.properties())
    {
        if (!isBooleanProperty(property))
            continue;
        // The flag means "not compromised", so a single "0" among the selected values shows that
        // the strategy would cover a compromised process.
        const std::vector<std::string> values = valuesOf(strategy, property);
        if (std::find(values.begin(), values.end(), "0") != values.end())
            return false;
    }
    return true;
}

std::vector<int> AutoExclusionCreator::exclusionTargets(const AnalysisStrategy& strategy) const
{
    std::vector<std::string> values;
    // Both calls add to the same list, so computer and group ids end up together, without
    // duplicates and in text order ("10" before "9"). A strategy that selects neither applies to
    // the root group.
    strategy.values(AlarmProperty::computerId, values);
    strategy.values(AlarmProperty::groupId, values);
    if (values.empty())
        return {m_rootGroupId};
    std::vector<int> targets;
    for (const std::string& value : values)
    {
        int id = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), id);
        // The whole text must be a number: "12a" parses as 12 but stops before the end and is
        // skipped, and an empty text reports an error. A bad id is logged and the remaining ones
        // are still used.
        if (error != std::errc() || end != value.data() + value.size())
        {
            m_reporting.error("AutoExclusionCreator: cannot parse computer or group ID \"{}\"", value);
            continue;
        }
        targets.push_back(id);
    }
    return targets;
}

bool AutoExclusionCreator::storeExclusion(DataProvider& provider, std::int64_t latestAlarmId, da::Exclusion& record,
                                          const std::vector<int>& targets, int* createdCount)
{
    // Needs at least one family in the record; generateAutoExclusionForRule puts in exactly one.
    const std::int32_t familyId = record.ruleFamilyIds.front();
    const std::string& xml = record.definition.advancedDefinition;
    const std::optional<DefinitionHash> hash = m_floodPrevention.hashExclusionDefinition(xml);
    const std::vector<ExclusionFamilies> known =
        hash ? m_floodPrevention.findExclusionsByHash(*hash) : std::vector<ExclusionFamilies>();
    const std::string mechanism(provider.mechanismName());
    // Exclusions that already list the family come first, so a repeated run widens the targets
    // instead of adding a second exclusion. If exclusion 7 lists family 3 and exclusion 9 lists
    // family 5, family 5 extends 9, while family 4 goes on to the next branch.
    const auto listsRule = std::find_if(known.begin(), known.end(), [&](const ExclusionFamilies& exclusion) {
        return std::find(exclusion.ruleFamilyIds.begin(), exclusion.ruleFamilyIds.end(), familyId) !=
               exclusion.ruleFamilyIds.end();
    });
    if (listsRule != known.end())
    {
        if (!provider.extendExclusionTargets(listsRule->exclusionId, targets))
            return false;
    }
    else if (!known.empty())
    {
        // The definition exists but for other families. An exclusion qualifies only while its
        // notification state for this family is unknown; if none does, nothing is stored and the
        // result is false.
        const auto free = std::find_if(known.begin(), known.end(), [&](const ExclusionFamilies& exclusion) {
            return m_notifications.getAutomaticExclusionNotificationState(exclusion.exclusionId, familyId) ==
                   da::NotificationState::unknown;
        });
        if (free == known.end() || !provider.attachExclusionToRule(free->exclusionId, familyId))
            return false;
        m_notifications.onAutomaticExclusionCreated(free->exclusionId, familyId, static_cast<int>(latestAlarmId),
                                                    mechanism);
    }
    else
    {
        const std::optional<int> created = provider.createExclusion(record, xml, targets);
        if (!created)
            return false;
        const int exclusionId = *created;
        m_notifications.onAutomaticExclusionCreated(exclusionId, familyId, static_cast<int>(latestAlarmId), mechanism);
        // Registers the new exclusion under its hash, so that findExclusionsByHash can offer it to
        // later rules with the same definition. Only this branch raises createdCount; extending or
        // attaching leaves it alone.
        m_floodPrevention.addExclusionHash(hash, ExclusionFamilies{exclusionId, {familyId}});
        if (createdCount)
            ++*createdCount;
    }
    // Reached only after one of the three branches has succeeded, as each failure returns earlier
    // without announcing a change.
    m_rulesDataChange.rulesEvaluationDataChanged();
    return true;
}

}  // namespace rules
