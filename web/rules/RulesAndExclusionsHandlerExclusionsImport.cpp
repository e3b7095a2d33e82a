// The import of exclusions from an export document (or one exclusion on its own).
#include <algorithm>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <boost/uuid/random_generator.hpp>
#include <pugixml.hpp>

#include "common/localization/LocalizedStringContent.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/TextConversion.h"
#include "db/access/AuditActor.h"
#include "db/access/IConsoleExclusionsData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/IObjectTagsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "db/groups/IGroupsManager.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/ExclusionMetadata.h"
#include "rules/definitions/ParsingError.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/definitions/XmlLoading.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "rules/model/RuleMetadata.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/ErrorReply.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/HandlerCapabilityTranslator.h"
#include "web/http/ErrorReplies.h"
#include "web/rules/RulesAndExclusionsHandler.h"

namespace web
{

namespace exclusion_import_detail
{

// Message for one exclusion that could not be stored; its only argument is the exclusion's name,
// and the import goes on with the next one.
constexpr std::int32_t kCannotCreateExclusion = 64;
// Message for a document refused as a whole; the rendered parse error goes inside it and nothing
// is stored.
constexpr std::int32_t kCannotImportExclusions = 117;
constexpr std::int32_t kUnknownTag = 274;
constexpr std::int32_t kWrongRoot = 326;
constexpr std::int32_t kTextMessage = 298;

// Lets the caller use the import at all. It says nothing about single objects: kManage is checked
// for each target the file names and for an existing exclusion before it is overwritten.
const taliso::AccessRight kImport{rights::importExportExclusions, taliso::AccessType::Write};
const taliso::AccessRight kManage{rights::createManageExclusion, taliso::AccessType::Write};

// Tests the node type first, so a null node or a comment is refused before its name is compared.
// Names match without regard to case.
bool isExclusionsImportRoot(const pugi::xml_node& node)
{
    return node.type() == pugi::node_element && (utils::xml::nameEqualsIgnoreCase(node.name(), u"exclusions") ||
                                                 utils::xml::nameEqualsIgnoreCase(node.name(), u"exclusionMetadata") ||
                                                 utils::xml::nameEqualsIgnoreCase(node.name(), u"rule"));
}

// Compares the name only. Callers make sure that the node is an element: the root has passed
// isExclusionsImportRoot, and children are tested for their type first.
bool isOneExclusion(const pugi::xml_node& node)
{
    return utils::xml::nameEqualsIgnoreCase(node.name(), u"exclusionMetadata") ||
           utils::xml::nameEqualsIgnoreCase(node.name(), u"rule");
}

// One exclusion of the document: its metadata and its "rule" element.
struct ImportedExclusion
{
    // Comes from the whole element, so for an "exclusionMetadata" wrapper it also covers what
    // stands outside the rule.
    rulez::ExclusionMetadata metadata;
    // A handle into the parsed document, not a copy: the pugi::xml_document must outlive this
    // struct. It is null when the wrapper has no "rule" child, which importExclusions checks
    // before it prints the rule.
    pugi::xml_node rule;
};

// Accepts both forms: a bare "rule" is its own rule, while a wrapper is searched for one. The
// exclusion is appended last, so an element whose metadata throws leaves nothing half read in the
// list.
void readOne(const pugi::xml_node& element, std::vector<ImportedExclusion>& read)
{
    ImportedExclusion exclusion;
    exclusion.rule = utils::xml::nameEqualsIgnoreCase(element.name(), u"rule")
                         ? element
                         : utils::xml::findChildIgnoreCase(element, u"rule");
    exclusion.metadata.loadFromXml(element);
    read.push_back(std::move(exclusion));
}

// The exclusions of the document, in document order; an element that cannot be read is one error
// entry and the walk goes on. utils::xml::ParsingError (message 274) for a child of another name.
std::vector<ImportedExclusion> readExclusionsImportDocument(const pugi::xml_node& root, utils::ErrorInfoList& errors)
{
    std::vector<ImportedExclusion> read;
    // Turns a parse error of one element into an entry of errors, keeping its offset. The throw
    // for an unknown child happens outside this guard on purpose of scope: it ends the walk
    // instead of being collected.
    const auto readGuarded = [&](const pugi::xml_node& element) {
        try
        {
            readOne(element, read);
        }
        catch (const utils::xml::ParsingError& e)
        {
            errors.push_back(utils::ErrorInfo{e.offset, e.localizedMessage()});
        }
    };
    // A document may be a single exclusion without the "exclusions" wrapper. The root is then the
    // element to read, and its children must not be walked as if they were exclusions.
    if (isOneExclusion(root))
    {
        readGuarded(root);
        return read;
    }
    for (const pugi::xml_node child : root.children())
    {
        // Comments are in the tree because the document is loaded with parse_comments, so they
        // have to be stepped over here, as does loose text between the elements.
        if (child.type() == pugi::node_comment || child.type() == pugi::node_pcdata)
            continue;
        if (child.type() != pugi::node_element || !isOneExclusion(child))
        {
            utils::LocalizedString message;
            utils::addLocalizedMessageWith(message, kUnknownTag, std::string("exclusions"),
                                           std::string("exclusionMetadata"), std::string("rule"));
            // Leaves the function and drops what was read so far. With two good exclusions
            // followed by an unknown element, importExclusions answers with message 117 and stores
            // none of the three.
            throw utils::xml::ParsingError(message, utils::xml::nodeOffset(child));
        }
        readGuarded(child);
    }
    return read;
}

// The stored form of an imported definition: the declaration followed by the element, one tab per level.
std::string printXmlWithDeclaration(const pugi::xml_node& node)
{
    return std::string(R"(<?xml version="1.0" encoding="utf-8"?>)") +
           utils::xml::nodeToString(node, "\t", pugi::format_indent);
}

// Answers 200 even when exclusions failed; the client has to look at "success" and the counts.
// With three exclusions of which one failed, the reply holds success false, both imported counts 2
// and notImportedCount 1.
HttpReply makeImportSummaryReply(bool success, std::uint32_t imported, std::uint32_t notImported,
                                 const utils::ErrorInfoList& errors, std::int32_t language)
{
    utils::ErrorInfo merged;
    rulez::combineParseErrors(errors, merged);
    utils::JsonSerializer json(true);
    json.beginObject().writeName("success").writeRaw(success ? "true" : "false");
    json.writeName("totalImportedCount").writeNumber(imported);
    json.writeName("validImportedCount").writeNumber(imported);
    json.writeName("notImportedCount").writeNumber(notImported);
    // A position is given only when there is exactly one error. With several, the merged message
    // covers them all and no single position would fit, so 0 is written.
    json.writeName("errorInfo").beginObject().writeName("line").writeNumber(errors.size() == 1 ? merged.offset : 0);
    json.writeName("message").writeString(errors.empty() ? std::string() : merged.messages.renderIn(language));
    json.endObject().endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

}  // namespace exclusion_import_detail

// Works in two stages. The document is first read as a whole, where a wrong root or an unknown
// element ends the request before anything is stored. Each exclusion is then stored on its own,
// and a failure adds one entry to errors without undoing the earlier ones. Stored ids and errors
// together therefore account for each exclusion element of the document.
HttpReply RulesAndExclusionsHandler::importExclusions(const HttpRequest&, HttpRequestBodyView body,
                                                      const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    using namespace exclusion_import_detail;
    const std::optional<TimingSample> timing = startTiming("importExclusions");
    const std::int32_t group = callerGroupFor(token, kImport);
    // -1 means that no group was found for this caller and right. The group is used later as the
    // owner of new exclusions and as the fallback target, so it must be valid from here on.
    if (group == -1)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (!m_c.grid.isAccessToObjectsAllowed(group, token.getUserUuid(), std::span(&kImport, 1)))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    const std::int32_t language = m_c.translator.lookupTokenUserValue(token);

    // Declared before the exclusions and kept until the end of the method, because their rule
    // nodes point into it.
    pugi::xml_document document;
    std::vector<ImportedExclusion> exclusions;
    utils::ErrorInfoList errors;
    try
    {
        const std::string text(body.text());
        // Comments are kept so that those inside a rule are still there when the rule is printed
        // for storage. The XML declaration does not become a node with these flags, so it does not
        // stand in front of the root.
        utils::xml::loadXmlOrThrow(document, text.c_str(), text.size(), pugi::parse_default | pugi::parse_comments);
        const pugi::xml_node root = document.first_child();
        if (!isExclusionsImportRoot(root))
        {
            utils::LocalizedString message;
            utils::addLocalizedMessageWith(message, kWrongRoot, std::string("exclusions"),
                                           std::string("exclusionMetadata"), std::string("rule"));
            m_c.reporting.error("{}", message.render());
            return makeErrorReply(message, language);
        }
        exclusions = readExclusionsImportDocument(root, errors);
    }
    catch (const utils::xml::ParsingError& e)
    {
        return makeErrorReply(utils::makeLocalizedMessageList(kCannotImportExclusions, e.localizedMessage().render()),
                              language);
    }

    const auto [storedRules, accessGroups, ruleEdits, objectTags, consoleExclusions] =
        m_c.data.createData<da::IStoredRulesData, da::IObjectAccessGroupsData, da::IRulesEditingData,
                            da::IObjectTagsData, da::IConsoleExclusionsData>(token);
    const AccessChecker checker = m_c.access.checkerFor(token.getUserUuid());
    const TargetGroupsChecker targetsChecker = m_c.access.targetsChecker(m_c.data);
    // Handed to both the update and the create call. It holds the audit helper by reference, so it
    // must not be kept beyond this request.
    const da::AuditActor actor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
    std::vector<std::int64_t> stored;
    for (ImportedExclusion& imported : exclusions)
    {
        // Read before the try block because each failure message needs it. It is empty when there
        // is no rule element.
        const std::string name = imported.rule
                                     ? utils::toUtf8(utils::xml::wideText(utils::xml::findChildIgnoreCase(
                                           utils::xml::findChildIgnoreCase(imported.rule, u"description"), u"name")))
                                     : std::string();
        // The detailed reason goes to the log only; the caller is told the name. The offset is 0
        // because these failures are not tied to a place in the document. Callers must leave the
        // iteration afterwards, or one exclusion would be counted twice.
        const auto fail = [&](const std::string& reason) {
            m_c.reporting.error("cannot import exclusion: {} ({})", name, reason);
            errors.push_back(utils::ErrorInfo{0, utils::makeLocalizedMessageList(kCannotCreateExclusion, name)});
        };
        try
        {
            da::Exclusion exclusion;
            // An exclusion without a guid gets a random one and so takes the create path.
            // Importing such a file twice gives two exclusions, while a file with guids updates
            // the first ones.
            exclusion.guid =
                imported.metadata.guid.is_nil() ? boost::uuids::random_generator()() : imported.metadata.guid;
            exclusion.creatorUuid = token.getUserUuid();
            exclusion.editorUuid = token.getUserUuid();
            exclusion.author = m_c.userName ? m_c.userName(token) : std::string();
            exclusion.valueB = group;
            exclusion.definition.name = name;
            exclusion.definition.comment = utils::toUtf8(imported.metadata.comment);
            exclusion.definition.category = "Exclusion";
            exclusion.definition.isAdvanced = imported.metadata.advanced;

            // The file names its targets; only those the caller may manage are taken.
            std::vector<std::int32_t> targets;
            // Unknown groups, groups the caller may not manage and repeats are dropped without an
            // error. If the file names A, B and A again and the caller may manage only A, targets
            // holds A's id once.
            for (const boost::uuids::uuid& uuid : imported.metadata.targets)
                if (const groups::INodePtr node = m_c.access.groups.findByUuid(uuid);
                    node && checker.canAccessGroupById(kManage, node->getId()) &&
                    std::find(targets.begin(), targets.end(), node->getId()) == targets.end())
                    targets.push_back(node->getId());

            exclusion.ruleFamilyIds = storedRules->getRuleFamilyIdsForExclusion(imported.metadata.ruleRefs);
            if (exclusion.ruleFamilyIds.empty() || !imported.rule)
            {
                fail("none of its rules exists");
                continue;
            }
            // The rule is printed and parsed again so that validation runs on the very text that
            // is stored, not on the node inside the import document.
            const std::string text = printXmlWithDeclaration(imported.rule);
            pugi::xml_document parsed;
            utils::ErrorInfo error;
            rules::RuleMetadata metadata;
            if (!parsed.load_buffer(text.data(), text.size()) ||
                !m_validationEngine.validateDefinition(metadata, parsed.document_element(), error))
            {
                // A failed load_buffer leaves error without messages, hence the fixed text as a
                // fallback.
                fail(error.messages.empty() ? std::string("not a valid rule") : error.messages.render());
                continue;
            }

            int id = 0;
            bool done = false;
            // The guid alone decides between update and create; the name plays no part.
            if (const std::optional<int> storedId = consoleExclusions->getExclusionIdByUuid(exclusion.guid))
            {
                id = *storedId;
                // An exclusion the file names by its guid is changed in place only where the caller may
                // change it.
                const std::optional<int> current =
                    accessGroups->getObjectAccessGroup(id, ah::DatabaseObjectType::Exclusion);
                // The right is checked in the exclusion's present group, not in the caller's own.
                // An exclusion without a known group is refused as well.
                if (!current ||
                    !m_c.grid.isAccessToObjectsAllowed(*current, token.getUserUuid(), std::span(&kManage, 1)))
                {
                    fail("an exclusion with its guid exists where the caller may not change it");
                    continue;
                }
                // The stored targets the caller may not manage stay, as on any change of the caller's.
                const std::set<int> foreign = targetsChecker.targetGroupsWithoutRight(
                    TargetGroupsChecker::Kind::Exclusion, id, token.getUserUuid());
                targets.insert(targets.end(), foreign.begin(), foreign.end());
                // None at all leaves the exclusion in the caller's group.
                if (targets.empty())
                    targets.push_back(group);
                exclusion.id = id;
                // An update keeps the exclusion in the group it already has and replaces the
                // caller's group set above.
                exclusion.valueB = *current;
                done = ruleEdits->updateExclusion(exclusion, text, targets, true, &actor);
            }
            else
            {
                if (targets.empty())
                    targets.push_back(group);
                const std::optional<int> created = ruleEdits->newExclusionForRule(exclusion, text, targets, &actor);
                done = created.has_value();
                // The 0 is never used as an id, because done is false in that case and the
                // iteration ends below.
                id = created.value_or(0);
            }
            if (!done)
            {
                fail("the database refused it");
                continue;
            }
            // Has to follow the database call: a new exclusion has no id before it. On an update
            // the list includes the kept foreign targets, so both places receive the same set.
            if (m_c.ruleTargets)
                m_c.ruleTargets->setExclusionTargets(id, targets);
            stored.push_back(id);
        }
        catch (const std::exception& e)
        {
            fail(e.what());
        }
        // Reached after a success and after a caught exception, since an exception may come after
        // the database was already written. The refusals above leave through continue and skip it.
        m_c.grid.invalidateCachedLists();
    }

    if (!stored.empty())
    {
        // Runs once for the whole import and before the staff tags, so the change is announced
        // even if tagging then fails and turns the reply into an internal error.
        exclusionsChanged(true, false);
        if (m_c.isStaffAccount && m_c.isStaffAccount(token) &&
            !m_c.staffTags.createQolTags(ah::DatabaseObjectType::Exclusion, *objectTags, stored, &audit))
            return replyForErrorCode(utils::ErrorCode::Internal);
    }
    return makeImportSummaryReply(errors.empty(), static_cast<std::uint32_t>(stored.size()),
                                  static_cast<std::uint32_t>(errors.size()), errors, language);
}

}  // namespace web
