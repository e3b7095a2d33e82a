/*
 * Brings the stored built-in rules and exclusions in line with the content of the data module.
 * installRules takes a snapshot of the stored state, parses all three rule sets into records,
 * drops records with unresolved references, writes the rest and finally marks as removed the
 * active rules whose guid was not installed. The snapshot has to precede the writes, since both
 * the new-or-updated decision and the final removal compare against it. installExclusions works
 * alike, sorting exclusions into outdated, added and kept. A std::runtime_error while storing one
 * rule is logged and costs that rule alone, whereas an unreadable rule or stored state throws out
 * of installRules.
 */
#include "rules/install/RulesInstaller.h"

#include <optional>
#include <stdexcept>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <fmt/format.h>

#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/IConfigurationData.h"
#include "db/access/IObjectTagsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "rules/definitions/ExclusionMetadata.h"
#include "rules/definitions/ParsingError.h"
#include "rules/definitions/RuleDocument.h"
#include "rules/definitions/RuleInfoReader.h"
#include "rules/definitions/RuleMessages.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/install/IEdrModuleDocuments.h"
#include "rules/install/IncidentToDetectionConverter.h"
#include "rules/install/ModuleInstallContext.h"
#include "rules/model/RuleActions.h"

namespace rulesInstaller
{
namespace
{

// MarkAsScript, HideCommandLine and DropEvent only change what is recorded, so such a rule is always wanted.
constexpr std::uint32_t kAlwaysEnabledActions = 0x86;
// readInstalledRulesState takes a row with any status other than these two as an active rule.
constexpr std::int32_t kStatusSuperseded = 1;
constexpr std::int32_t kStatusRemoved = 2;
// Compared with the state of an exclusion, not with a rule status, although it shares the value 1
// with kStatusSuperseded.
constexpr std::int32_t kExclusionDeleted = 1;

const char* setName(int set)
{
    switch (set)
    {
    case defaultRulesSet:
        return "default";
    case optionalRulesSet:
        return "optional";
    case otherRulesSet:
        return "other";
    default:
        return "exclusions";
    }
}

std::string guidText(const boost::uuids::uuid& guid)
{
    return boost::uuids::to_string(guid);
}

pugi::xml_node rootElement(const pugi::xml_document& document, std::u16string_view name)
{
    return utils::xml::findChildIgnoreCase(document, name);
}

// The actions copied here are those of the shipped XML; installRuleRecords corrects them
// afterwards if it converts the body.
da::RuleToStore toStoredRule(const rules::RuleMetadata& metadata)
{
    da::RuleToStore rule;
    rule.name = metadata.name;
    rule.message = metadata.message;
    rule.category = metadata.category;
    rule.severityScore = metadata.severity;
    rule.guid = metadata.ruleGuid;
    rule.os = metadata.os;
    rule.actions = metadata.actions;
    rule.maliciousTarget = metadata.maliciousTarget;
    rule.creatorUuid = metadata.creatorUuid;
    rule.accessGroupUuid = metadata.accessGroupUuid;
    for (const auto& id : metadata.list)
        rule.mitreIds.push_back(utils::toUtf8(id));
    rule.ruleRefs = metadata.ruleRefs;
    return rule;
}

// One exclusion of the module as the installer keeps it.
struct ModuleExclusion
{
    da::Exclusion record;
    // The rule element alone, as indented XML behind a declaration. What an exclusionMetadata
    // wrapper adds goes into record instead.
    std::string text;
};

// The generator is kept per thread because a shared one would need a lock, and building one on
// each call would repeat its setup.
boost::uuids::uuid randomUuid()
{
    thread_local boost::uuids::random_generator generator;
    return generator();
}

// Reads an exclusion element: a bare "rule", or an "exclusionMetadata" wrapper around its rule.
ModuleExclusion readModuleExclusion(const pugi::xml_node& node)
{
    ModuleExclusion exclusion;
    pugi::xml_node rule;
    std::optional<rulez::ExclusionMetadata> metadata;
    const std::u16string name = utils::xml::wideName(node);
    if (utils::xml::equalsIgnoreCase(name, u"rule"))
    {
        rule = node;
    }
    else if (utils::xml::equalsIgnoreCase(name, u"exclusionMetadata"))
    {
        metadata.emplace();
        metadata->loadFromXml(node);
        metadata->node = node;
        rule = utils::xml::findChildIgnoreCase(node, u"rule");
        while (rule && rule.type() != pugi::node_element)
            rule = rule.next_sibling();
        // A wrapper without a rule has nothing to store. parseExclusionSet logs this error and
        // goes on with the next element.
        if (!rule)
            throw utils::xml::ParsingError(rulez::msg::missingTag, "rule");
    }
    else
    {
        throw utils::xml::NotForThisStructError();
    }

    da::Exclusion& record = exclusion.record;
    const pugi::xml_node description = utils::xml::findChildIgnoreCase(rule, u"description");
    record.definition.name =
        utils::toUtf8(utils::xml::trimmed(utils::xml::wideText(utils::xml::findChildIgnoreCase(description, u"name"))));
    // A bare rule has no wrapper to take these from, so the fields keep their defaults.
    if (metadata)
    {
        record.definition.comment = utils::toUtf8(metadata->comment);
        record.guid = metadata->guid;
        record.definition.isAdvanced = metadata->advanced;
        record.ruleUuids = metadata->ruleRefs;
        record.targetUuids = metadata->targets;
    }
    // The guid is the key of the map built by parseExclusionSet, so without a value of its own
    // every exclusion lacking one would collide on the nil key and only the first would survive.
    if (record.guid.is_nil())
        record.guid = randomUuid();
    // updateExclusionFromModule compares this text with the stored XML character by character.
    // Changing the declaration or the indentation here would therefore make kept exclusions look
    // updated.
    exclusion.text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + utils::xml::nodeToString(rule, "\t", pugi::format_indent);
    return exclusion;
}

using ModuleExclusions = std::map<boost::uuids::uuid, ModuleExclusion>;

// Reads the exclusions into a map by guid, leaving out the deleted ones. A child that raises a
// ParsingError is logged and skipped, so one bad element does not cost the others.
ModuleExclusions parseExclusionSet(IReporting& reporting, const rules::IEdrModuleDocuments& module,
                                   const std::set<boost::uuids::uuid>& deleted)
{
    ModuleExclusions parsed;
    const auto document = module.document(exclusionsSet);
    if (!document)
        return parsed;
    const pugi::xml_node container = rootElement(*document, u"exclusions");
    std::vector<pugi::xml_node> children;
    for (pugi::xml_node child = container.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element)
            children.push_back(child);
    // Counts elements from 1, including those skipped or failing, so the index in an error message
    // is the element's position in the document.
    std::uint32_t index = 0;
    for (const pugi::xml_node& child : children)
    {
        ++index;
        reportProgress(static_cast<std::uint32_t>(children.size()), index, exclusionsSet, reporting);
        try
        {
            ModuleExclusion exclusion = readModuleExclusion(child);
            // An exclusion an administrator deleted stays deleted.
            if (deleted.count(exclusion.record.guid))
                continue;
            // emplace leaves an existing key alone: of two exclusions with the same guid, the
            // first in the document wins.
            parsed.emplace(exclusion.record.guid, std::move(exclusion));
        }
        catch (const utils::xml::ParsingError& e)
        {
            reporting.error("{}. {}", fmt::format("Error while parsing exclusion (Idx: {})", index), e.what());
        }
    }
    return parsed;
}

std::vector<int> ruleFamiliesOf(da::IStoredRulesData& storedRules, const da::Exclusion& exclusion)
{
    return storedRules.getRuleFamilyIdsForExclusion(exclusion.ruleUuids);
}

// A failed tagging throws. addNewExclusions logs it and continues, but updateExclusionFromModule
// lets it pass, which ends installExclusions.
void tagExclusion(da::IObjectTagsData& objectTags, int id, const char* tag)
{
    if (!objectTags.attachTagsToObject({tag}, id, ah::DatabaseObjectType::Exclusion, nullptr))
        throw std::runtime_error(fmt::format("Error marking exclusion (id: {}) with '{}' tag", id, tag));
}

// Each exclusion has its own try block, so a std::runtime_error while storing or tagging one is
// logged and the next is still tried.
void addNewExclusions(IReporting& reporting, const rules::ModuleInstallContext& context,
                      const std::vector<const ModuleExclusion*>& exclusions)
{
    for (const ModuleExclusion* exclusion : exclusions)
    {
        try
        {
            // The parsed exclusion is const, so the rule families, known only from the database,
            // are filled in on a copy.
            da::Exclusion record = exclusion->record;
            record.ruleFamilyIds = ruleFamiliesOf(*context.storedRules, record);
            if (record.ruleFamilyIds.empty())
            {
                reporting.error("'{}' (guid: {}) exclusion is not linked to any rule and won't be installed",
                                record.definition.name, guidText(record.guid));
                continue;
            }
            if (const auto id =
                    context.ruleEdits->newExclusionForRule(record, exclusion->text, {context.rootGroupId}, nullptr))
                tagExclusion(*context.objectTags, *id, newTag);
            else
                reporting.error("Error adding new exclusion '{}' (guid: {})", record.definition.name,
                                guidText(record.guid));
        }
        catch (const std::runtime_error&)
        {
            utils::logCaughtException(reporting, "addExclusions error");
        }
    }
}

// Overwrites a stored exclusion with the module's content while keeping what belongs to the
// installation. An exclusion that cannot be fetched, or that is linked to no rule family, is
// logged and left as it is.
void updateExclusionFromModule(IReporting& reporting, const rules::ModuleInstallContext& context, int storedId,
                               const ModuleExclusion& exclusion)
{
    const auto found = context.storedRules->getExclusion(storedId);
    if (!found)
    {
        reporting.error("Can't fetch the exclusion from the database (id: {})", storedId);
        return;
    }
    const da::Exclusion& stored = found->exclusion;
    const std::string& storedText = found->xml;
    da::Exclusion record = exclusion.record;
    // The id directs the update to the existing row. Carrying over the enabled state means that an
    // exclusion switched off earlier is not switched on again by a content update, and the editor
    // is cleared because no user made this change.
    record.id = stored.id;
    record.enabled = stored.enabled;
    record.creatorUuid = stored.creatorUuid;
    record.editorUuid = boost::uuids::uuid{};
    record.ruleFamilyIds = ruleFamiliesOf(*context.storedRules, record);
    if (record.ruleFamilyIds.empty())
    {
        reporting.error("'{}' (guid: {}) exclusion is not linked to any rule and won't be installed",
                        record.definition.name, guidText(record.guid));
        return;
    }
    if (context.ruleEdits->updateExclusion(record, exclusion.text, {}, false, nullptr))
    {
        // The update runs even if the rule text is the same, since comment, targets or rule
        // references may differ. The tag depends on the text alone, so a change to just those
        // fields is stored without marking the exclusion as updated.
        if (exclusion.text != storedText)
            tagExclusion(*context.objectTags, record.id, updatedTag);
    }
    else
    {
        reporting.debug("A problem occurred while updating the exclusion '{}' (guid: {})", record.definition.name,
                        guidText(record.guid));
    }
}

// The body as the installation stores it when ReportIncident is converted: the converted document, or
// the body unchanged when there is nothing to convert or the rule will not be stored.
std::string convertedBody(const std::string& body, bool* invalid)
{
    // Passing true to the converter makes a rule whose sole action was ReportIncident invalid, so
    // it is not turned into a plain detection.
    rulez::RuleDocument document = rulez::loadRuleDocument(body, true);
    const rulez::RuleConversionStatus status = rulez::IncidentToDetectionConverter(true).convert(document).status;
    *invalid = status == rulez::RuleConversionStatus::Invalid;
    // A conversion found invalid may already have removed actions from the document, so the caller
    // gets the original body and not a half-edited one.
    if (status != rulez::RuleConversionStatus::Converted)
        return body;
    // A declaration is written here, so one found in the document is skipped; two would not be
    // well-formed XML. This exact text is both stored and compared on the next run, which is why
    // parseRuleDocument and installRuleRecords must obtain it from the same function.
    std::string converted = "<?xml version=\"1.0\"?>\n";
    for (pugi::xml_node child = document.node.first_child(); child; child = child.next_sibling())
        if (child.type() != pugi::node_declaration)
            converted += utils::xml::nodeToString(child, "    ", pugi::format_indent);
    return converted;
}

}  // namespace

// Superseded rows add no rule id, but their score is still recorded. For example, guid A with a
// superseded row scoring 30, followed by an active row with id 7 scoring 50, gives activeRules[A]
// = 7 and storedScores[A] = 50.
InstalledRulesState readInstalledRulesState(da::IStoredRulesData& dataAccess)
{
    InstalledRulesState state;
    for (const auto& row : dataAccess.getInternalRulesStatus())
    {
        if (row.status == kStatusRemoved)
            state.removedRules[row.guid] = row.ruleId;
        else if (row.status != kStatusSuperseded)
            state.activeRules[row.guid] = row.ruleId;
        // Each row overwrites the score of an earlier one with the same guid, so the result
        // depends on the order in which the rows arrive.
        state.storedScores[row.guid] = row.severityScore;
    }
    return state;
}

// Faulty input is logged and skipped at the smallest possible level: a bad rule element loses its
// entry, a bad tag only itself. If a guid occurs twice, the later element with usable tags
// replaces the earlier list.
RuleTagsMap ruleGuidTagsMapFromXml(const pugi::xml_node& element, IReporting& reporting)
{
    RuleTagsMap tags;
    for (pugi::xml_node rule = element.first_child(); rule; rule = rule.next_sibling())
    {
        if (rule.type() != pugi::node_element)
            continue;
        if (!utils::xml::nameEqualsIgnoreCase(rule.name(), u"rule"))
        {
            reporting.error("Error while parsing tags - 'rule' node not found");
            continue;
        }
        // The guid has to be the first attribute; in any other position the rule is reported as
        // lacking it.
        const pugi::xml_attribute first = rule.first_attribute();
        if (!first || !utils::xml::nameEqualsIgnoreCase(first.name(), u"guid"))
        {
            reporting.error("Error while parsing tags - 'rule' node is missing 'guid' attribute");
            continue;
        }
        const boost::uuids::uuid guid = rulez::parseUuidText(utils::toWideReplacing(first.value()));
        if (guid.is_nil())
        {
            reporting.error("Error while parsing tags - guid reading failed");
            continue;
        }
        std::vector<std::string> names;
        for (pugi::xml_node tag = rule.first_child(); tag; tag = tag.next_sibling())
        {
            if (tag.type() != pugi::node_element || !utils::xml::nameEqualsIgnoreCase(tag.name(), u"tag"))
                continue;
            std::string name = utils::toUtf8(utils::xml::wideText(tag));
            if (name.find(',') != std::string::npos)
            {
                // Tags travel to the console as a comma-separated list.
                reporting.error("Tag '{}' contains comma", name);
                continue;
            }
            names.push_back(std::move(name));
        }
        // A rule left without usable tags gets no entry, so it cannot wipe the list of an earlier
        // element with the same guid.
        if (!names.empty())
            tags[guid] = std::move(names);
    }
    return tags;
}

void reportProgress(std::uint32_t total, std::uint32_t current, int set, IReporting& reporting)
{
    // Leaves early when debug output is off, and also guards the division below against a total of
    // zero.
    if (!reporting.passes(Debug) || total == 0)
        return;
    const std::uint32_t percent = current * 100 / total;
    // The step is at least 1, as the remainder by zero is undefined when there are fewer than four
    // items. With a total of 11 the step is 2: items 2, 4, 6 and 8 are logged, item 10 is held
    // back at 90% because the end is near, and item 11 is logged as the last.
    const std::uint32_t step = std::max<std::uint32_t>(total / 4, 1);
    if (current == total || (current % step == 0 && percent < 90))
        reporting.debug("Updating {} {}... {}/{} ({}%)", setName(set), set == exclusionsSet ? "" : "rules ", current,
                        total, percent);
}

// Compares a shipped rule with its stored counterpart and tells the caller how to tag it and
// whether to force its enabled state. It changes nothing itself. If setEnabled stays false,
// enabledValue has no meaning and installRuleRecords makes no call to enable or disable the rule.
// The body must be in the form in which it would be stored.
InstallDecision decideRuleInstall(int set, const InstalledRulesState& state, da::IStoredRulesData& dataAccess,
                                  IReporting& reporting, const boost::uuids::uuid& guid, const std::string& body,
                                  const rules::RuleMetadata& metadata, std::int32_t minimalScore)
{
    InstallDecision decision;
    // The score must exceed the limit, not just reach it: with a limit of 50, severity 50 is not
    // enough and 51 is. The default limit of -1 lets every severity from 0 up pass.
    const bool shouldEnable = (metadata.actions & kAlwaysEnabledActions) != 0 || metadata.severity > minimalScore;
    const bool active = state.activeRules.count(guid) != 0;
    // The database is asked only about guids in the snapshot. A guid that is unknown there, or no
    // longer found, is handled as a new rule.
    std::optional<sql_common::RuleIds> stored;
    if (active || state.removedRules.count(guid))
        stored = dataAccess.findRuleIdWhereGuid(reporting, guid);
    if (!stored)
    {
        decision.isNew = true;
        // New optional rules start disabled whatever their severity, and so do other new rules
        // that miss the limit.
        if (set == optionalRulesSet || !shouldEnable)
        {
            decision.setEnabled = true;
            decision.enabledValue = false;
        }
        return decision;
    }

    // Stays false for a removed rule, whose body is not read, so its return is not judged by a
    // text comparison.
    bool bodyChanged = false;
    if (active)
    {
        const auto storedBody = dataAccess.getRuleBody(stored->ruleId);
        if (!storedBody)
            throw std::runtime_error("An error occurred while reading the rule from the database");
        bodyChanged = *storedBody != body;
    }
    const auto row = dataAccess.getRuleStatus(stored->ruleId);
    if (!row)
        throw std::runtime_error("An error occurred while reading the rule from the database");
    const auto flags = static_cast<std::uint32_t>(row->flags);
    const auto score = state.storedScores.find(guid);
    const std::int32_t storedScore = score == state.storedScores.end() ? 0 : score->second;

    switch (set)
    {
    case defaultRulesSet:
        // A default rule stored as such with the same score is only checked for a changed body.
        // Its enabled state is left alone, so a choice made by an administrator survives the
        // update.
        if ((flags & (flagOptional | flagSilent)) == 0 && storedScore == metadata.severity)
        {
            decision.isUpdated = bodyChanged;
            break;
        }
        // The rule comes from another set or its score has changed, so it is judged afresh. With a
        // stored score of 40, a shipped one of 60 and a limit of 50, a disabled default rule
        // counts as updated and is enabled.
        if (flags & flagSilent)
            decision.isNew = true;
        else
            decision.isUpdated = true;
        if (shouldEnable != row->enabled)
        {
            decision.setEnabled = true;
            decision.enabledValue = shouldEnable;
        }
        break;
    case optionalRulesSet:
        // A rule that was neither optional nor silent has moved into this set, which counts as an
        // update even with the same body. isNew may be true at the same time; parseRuleDocument
        // tests it first, so the rule then gets the New tag.
        decision.isUpdated = (flags & (flagOptional | flagSilent)) != 0 ? bodyChanged : true;
        decision.isNew = (flags & flagSilent) != 0;
        // Only a rule that was not optional before is switched off on arrival. One already
        // optional keeps its state, so an optional rule that was enabled by hand stays enabled.
        if ((flags & flagOptional) == 0 && row->enabled)
        {
            decision.setEnabled = true;
            decision.enabledValue = false;
        }
        break;
    default:
        decision.isUpdated = bodyChanged;
        break;
    }
    return decision;
}

// Turns one rule set into records without writing to the database. Unlike a bad exclusion, an
// unreadable rule or a nil guid throws and stops the installation. A document without rules adds
// no records.
void parseRuleDocument(int set, IReporting& reporting, const rules::IEdrModuleDocuments& module,
                       const rules::ModuleInstallContext& context, const InstalledRulesState& state,
                       const RuleTagsMap& tags, std::int32_t minimalScore, bool convertIncidents,
                       std::vector<RuleInstallRecord>& records)
{
    reporting.debug("Parsing {} rules...", setName(set));
    const auto document = module.document(set);
    if (!document)
        return;
    const pugi::xml_node container = rootElement(*document, u"rules");
    for (pugi::xml_node node = container.first_child(); node; node = node.next_sibling())
    {
        if (node.type() != pugi::node_element)
            continue;
        RuleInstallRecord record;
        utils::ErrorInfoList errors;
        if (!rules::loadRuleInfo(record.metadata, node, errors))
            throw std::runtime_error("There was a problem while loading the rule from the XML");
        if (record.metadata.ruleGuid.is_nil())
            throw std::runtime_error("There was a problem while loading the rule from the XML. A GUID can't be null.");
        if (set == otherRulesSet)
            record.metadata.flag = true;
        record.metadata.accessGroupUuid = da::rootGroupUuid;
        if (auto found = tags.find(record.metadata.ruleGuid); found != tags.end())
            record.tags = found->second;
        record.body = utils::xml::nodeToString(node, "", pugi::format_raw);

        // With ReportIncident converted the database holds the converted body: compare with that, or every
        // converted rule would count as changed on every run.
        bool invalid = false;
        const std::string storedForm = convertIncidents ? convertedBody(record.body, &invalid) : record.body;
        const InstallDecision decision =
            decideRuleInstall(set, state, *context.storedRules, reporting, record.metadata.ruleGuid, storedForm,
                              record.metadata, minimalScore);
        // A rule has at most one of the two tags, put behind those from the tags document; an
        // unchanged rule gets neither.
        if (decision.isNew)
            record.tags.emplace_back(newTag);
        else if (decision.isUpdated)
            record.tags.emplace_back(updatedTag);
        record.isNew = decision.isNew;
        record.setEnabled = decision.setEnabled;
        record.enabledValue = decision.enabledValue;

        // flagSilent is set only together with flagNoDefinitionUuid. A new optional rule that is
        // silent and has no definition uuid ends up with 0x01 + 0x02 + 0x08 + 0x10 = 0x1B.
        std::uint32_t flags = 0;
        if (decision.isNew)
            flags |= flagNew;
        if (set == optionalRulesSet)
            flags |= flagOptional;
        if (record.metadata.definitionUuid.is_nil())
            flags |= flagNoDefinitionUuid;
        if ((flags & flagNoDefinitionUuid) && record.metadata.isSilent())
            flags |= flagSilent;
        record.flags = da::RuleFlags(flags);
        record.targets = {context.rootGroupId};
        records.push_back(std::move(record));
    }
}

bool hasInvalidRuleRefs(const RuleInstallRecord& record, const std::set<boost::uuids::uuid>& guids)
{
    // A rule without references passes, as there is nothing to look up.
    for (const auto& referenced : record.metadata.ruleRefs)
        if (!guids.count(referenced))
            return true;
    return false;
}

// Stores the records one by one. Each ends with its guid in the result or is left out of it, and
// installRules relies on that to decide which active rules are marked as removed.
InstalledRules installRuleRecords(const std::vector<RuleInstallRecord>& records, IReporting& reporting,
                                  const rules::ModuleInstallContext& context, std::uint32_t build,
                                  bool convertIncidents)
{
    InstalledRules installed;
    const auto total = static_cast<std::uint32_t>(records.size());
    std::uint32_t index = 0;
    for (const RuleInstallRecord& record : records)
    {
        ++index;
        // The record does not hold its set, so the name for the progress message is derived from
        // the flags, with silent taking precedence over optional.
        const int set = record.flags.bits & flagSilent     ? otherRulesSet
                        : record.flags.bits & flagOptional ? optionalRulesSet
                                                           : defaultRulesSet;
        reportProgress(total, index, set, reporting);
        const boost::uuids::uuid& guid = record.metadata.ruleGuid;
        // The first record with a guid wins. As the sets are parsed in the order default,
        // optional, other, a rule in the default set prevails over one with the same guid in a
        // later set.
        if (installed.guids.count(guid))
        {
            reporting.error("Cannot install rule with duplicate GUID: {}", guidText(guid));
            continue;
        }
        try
        {
            std::string body = record.body;
            da::RuleToStore rule = toStoredRule(record.metadata);
            if (convertIncidents)
            {
                bool invalid = false;
                std::string converted = convertedBody(body, &invalid);
                // Skipping leaves the guid out of the result, so a version of this rule that was
                // active until now is marked as removed.
                if (invalid)
                    continue;
                if (converted != body)
                {
                    body = std::move(converted);
                    // The action bits came from the shipped XML and have to follow the converted
                    // body, otherwise the stored actions would still say that the rule reports
                    // incidents.
                    rule.actions = (rule.actions & ~rules::actions::reportIncident) | rules::actions::triggerDetection;
                }
            }
            const int ruleId = context.ruleEdits
                                   ->updateRuleByGuid(rule, body, true, record.targets,
                                                      da::RuleFlags(record.flags.bits & 0x1F), false, nullptr, build)
                                   .ruleId;
            if (record.setEnabled)
                context.ruleEdits->markRuleWithEnabled(ruleId, record.enabledValue, nullptr);
            // The references are only noted here, because a referenced rule may come later in the
            // records and not be stored yet.
            if (!record.metadata.ruleRefs.empty() && record.setEnabled && record.enabledValue)
                installed.enableReferencesOf.push_back(ruleId);
            if (!context.objectTags->setTagsForObject(record.tags, ruleId, ah::DatabaseObjectType::Rule, nullptr))
                reporting.error("Error updating tags for rule (index: {}, guid: {})", index, guidText(guid));
            // Comes last, so a rule whose storing threw does not count as installed. Failed tags
            // are merely logged and do not prevent it.
            installed.guids.insert(guid);
        }
        catch (const std::runtime_error&)
        {
            utils::logCaughtException(reporting, "installRules error");
        }
        catch (const utils::xml::ParsingError&)
        {
            utils::logCaughtException(reporting, "installRules error");
        }
    }
    return installed;
}

void installRules(IReporting& reporting, const rules::IEdrModuleDocuments& module,
                  const rules::ModuleInstallContext& context, bool convertIncidents)
{
    da::IStoredRulesData& storedRules = *context.storedRules;
    da::IRulesEditingData& ruleEdits = *context.ruleEdits;
    const InstalledRulesState state = readInstalledRulesState(storedRules);
    for (const auto& [guid, id] : state.activeRules)
    {
        // Both tags and the new flag describe the latest installation, so the marks of the
        // previous one are cleared before this one sets its own.
        context.objectTags->detachTagsFromObject({newTag, updatedTag}, id, ah::DatabaseObjectType::Rule, nullptr);
        ruleEdits.clearRuleFlagNew(id);
    }

    RuleTagsMap tags;
    if (const auto document = module.document(tagsDocument))
        tags = ruleGuidTagsMapFromXml(document->document_element(), reporting);

    std::int32_t minimalScore = -1;
    if (const std::optional<std::string> configured =
            context.configuration->getConfigValue("newRulesMinimalSeverityScore"))
    {
        try
        {
            // Text without a leading number and values out of range both throw a std::logic_error
            // and fall back to -1. Digits followed by other text are accepted: "12abc" gives 12.
            minimalScore = std::stoi(*configured);
        }
        catch (const std::logic_error&)
        {
            minimalScore = -1;
        }
    }

    // All sets are parsed before the first rule is stored, so an unreadable rule in the last set
    // stops the run before rules of the first are written.
    std::vector<RuleInstallRecord> records;
    for (int set : {defaultRulesSet, optionalRulesSet, otherRulesSet})
        parseRuleDocument(set, reporting, module, context, state, tags, minimalScore, convertIncidents, records);

    // Collected over all three sets, because a rule may refer to one in another set.
    std::set<boost::uuids::uuid> guids;
    for (const auto& record : records)
        guids.insert(record.metadata.ruleGuid);
    std::vector<RuleInstallRecord> valid;
    valid.reserve(records.size());
    for (auto& record : records)
    {
        if (hasInvalidRuleRefs(record, guids))
        {
            reporting.error("Rule {} will not be installed - it contains invalid rule references",
                            utils::toUtf8(record.metadata.name));
            continue;
        }
        // The record is moved out, so from here on only valid may be read.
        valid.push_back(std::move(record));
    }

    bool anyNew = false;
    for (const auto& record : valid)
        anyNew = anyNew || record.isNew;

    const InstalledRules installed = installRuleRecords(valid, reporting, context, module.build(), convertIncidents);
    // Runs once every record has been handled, when the referenced rules had their chance to be
    // stored.
    for (int id : installed.enableReferencesOf)
        ruleEdits.enableReferencedRules(id);
    context.configuration->setConfigValue("selectRulesToEnable", anyNew ? "1" : "0");

    // A built-in rule no longer shipped, or one that failed to install now, must not stay active.
    for (const auto& [guid, id] : state.activeRules)
    {
        if (installed.guids.count(guid))
            continue;
        if (const auto ids = storedRules.findRuleIdWhereGuid(reporting, guid))
            ruleEdits.markRuleWithRemoved(ids->ruleId, ids->ruleFamilyId, nullptr);
    }
}

// Rules are not touched here, but exclusions are linked to stored rule families, and those without
// one are not installed.
void installExclusions(IReporting& reporting, const rules::IEdrModuleDocuments& module,
                       const rules::ModuleInstallContext& context)
{
    reporting.debug("installing exclusions");
    da::IStoredRulesData& storedRules = *context.storedRules;
    da::IRulesEditingData& ruleEdits = *context.ruleEdits;

    // Runs before the states are read, so that the map below does not pick up the id of a
    // duplicate that is about to go.
    const std::vector<int> duplicated = storedRules.getDuplicatedInternalExclusions();
    if (!duplicated.empty() && !ruleEdits.deleteExclusions(duplicated, nullptr))
        throw std::runtime_error("A problem occurred while deleting duplicated exclusions");

    // Without the stored states every shipped exclusion would look new and be stored twice: a failed read
    // throws.
    const std::vector<da::ExclusionState> states = storedRules.getInternalExclusionsStates();
    std::set<boost::uuids::uuid> deleted;
    // A deleted exclusion is kept out of this map, so it is neither updated nor taken for
    // outdated; parseExclusionSet also leaves it out of the parsed ones, so it is not added
    // either.
    std::map<boost::uuids::uuid, int> existing;
    for (const auto& state : states)
    {
        if (state.state == kExclusionDeleted)
            deleted.insert(state.guid);
        else
            existing[state.guid] = state.id;
    }
    for (const auto& [guid, id] : existing)
        context.objectTags->detachTagsFromObject({newTag, updatedTag}, id, ah::DatabaseObjectType::Exclusion, nullptr);

    const ModuleExclusions parsed = parseExclusionSet(reporting, module, deleted);

    std::vector<int> outdated;
    for (const auto& [guid, id] : existing)
        if (!parsed.count(guid))
            outdated.push_back(id);
    // Both lists point into parsed, which must stay alive and unchanged until the loops below are
    // done.
    std::vector<const ModuleExclusion*> added;
    std::vector<std::pair<int, const ModuleExclusion*>> kept;
    for (const auto& [guid, exclusion] : parsed)
    {
        auto stored = existing.find(guid);
        if (stored == existing.end())
            added.push_back(&exclusion);
        else
            kept.emplace_back(stored->second, &exclusion);
    }

    // If the outdated exclusions cannot be deleted, the exception comes before any exclusion is
    // added or updated.
    if (!outdated.empty() && !ruleEdits.deleteExclusions(outdated, nullptr))
        throw std::runtime_error("A problem occurred while deleting outdated exclusions");
    addNewExclusions(reporting, context, added);
    for (const auto& [id, exclusion] : kept)
        updateExclusionFromModule(reporting, context, id, *exclusion);
    reporting.debug("exclusions updated");
}

}  // namespace rulesInstaller
