/*
 * Moves rules between their stored texts and import or export files, in which a metadata element
 * can wrap the rule body and a collection can hold several of them. On import,
 * readRuleTargetsDocument splits the document into metadata maps and rule nodes, and
 * readRuleTargets picks the GUIDs out of such a map. On export, exportRules has exportRuleNode
 * build each rule in a shared scratch document and copies it into the output. Problems are
 * gathered in error lists, not thrown, so one pass can report several of them.
 */
#include "rules/definitions/RuleContainers.h"

#include <sstream>

#include <fmt/format.h>

#include "common/localization/LocalizedStringContent.h"
#include "common/utils/Base64.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "rules/definitions/RuleInfoReader.h"
#include "rules/definitions/RuleMessages.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/definitions/XmlLoading.h"

namespace rulez
{

namespace
{

utils::LocalizedString threeNames(std::int32_t messageId, const ContainerNames& names)
{
    utils::LocalizedString message;
    utils::addLocalizedMessageWith(message, messageId, names.collection, names.body, names.metadata);
    return message;
}

bool namedAs(const pugi::xml_node& node, const std::string& name)
{
    return utils::xml::nameEqualsIgnoreCase(node.name(), utils::toWideReplacing(name));
}

// Loading discards what the document held, so nodes taken from it earlier are invalid afterwards.
bool parses(std::string_view text, pugi::xml_document& document)
{
    return static_cast<bool>(
        document.load_buffer(text.data(), text.size(), utils::xml::ruleParseOptions, pugi::encoding_auto));
}

}  // namespace

ContainerNames ruleContainerNames()
{
    return {"ruleMetadata", "rule", "rules"};
}

ContainerNames exclusionContainerNames()
{
    return {"exclusionMetadata", "rule", "exclusions"};
}

RuleTargetsDocument readRuleTargetsDocument(const pugi::xml_document& document)
{
    const ContainerNames names = ruleContainerNames();
    RuleTargetsDocument result;
    // The first node alone decides the form: a collection is searched inside, while a bare rule or
    // metadata element makes the document's own top-level nodes the entries.
    const pugi::xml_node first = document.first_child();
    pugi::xml_node entries;
    if (namedAs(first, names.collection))
        entries = first;
    else if (namedAs(first, names.body) || namedAs(first, names.metadata))
        entries = document;
    else
    {
        result.errors.push_back(utils::ErrorInfo{0, threeNames(msg::fileShouldContain, names), 0});
        return result;
    }

    for (pugi::xml_node entry = entries.first_child(); entry; entry = entry.next_sibling())
    {
        MetadataMap metadata;
        pugi::xml_node rule;
        if (namedAs(entry, names.metadata))
        {
            for (pugi::xml_node child = entry.first_child(); child && !rule; child = child.next_sibling())
                if (namedAs(child, names.body))
                    rule = child;
            flattenMetadata(entry, metadata);
        }
        else if (namedAs(entry, names.body))
        {
            rule = entry;
        }
        else
        {
            // A bad entry is noted and passed over, so items can hold the good ones even though
            // success ends up false.
            result.errors.push_back(utils::ErrorInfo{0, threeNames(msg::containerMayOnlyContain, names), 0});
            ++result.errorCount;
            continue;
        }
        if (!rule)
        {
            result.errors.push_back(
                utils::ErrorInfo{0, utils::makeLocalizedMessageList(msg::elementNotFound, names.body), 0});
            ++result.errorCount;
            continue;
        }
        result.items.emplace_back(std::move(metadata), rule);
    }
    result.success = result.errorCount == 0;
    return result;
}

void flattenMetadata(const pugi::xml_node& node, MetadataMap& metadata)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
    {
        if (utils::xml::nameEqualsIgnoreCase(child.name(), u"rule"))
            continue;
        // A wrapper adds no key of its own: a target-collection with two target children gives two
        // target entries, which undoes the grouping of buildRuleMetadataNode.
        if (utils::xml::startsWithElement(child))
        {
            flattenMetadata(child, metadata);
            continue;
        }
        const std::u16string text = utils::xml::wideText(child);
        if (text.empty())
            continue;
        std::u16string key = utils::xml::wideName(child);
        utils::toLowerInPlace(key);
        metadata.emplace(std::move(key), text);
    }
}

boost::uuids::uuid parseGuidOrReport(std::string_view elementName, std::u16string_view text,
                                     utils::ErrorInfoList& errors)
{
    return parseGuidText(text, [&] {
        errors.push_back(
            utils::ErrorInfo{0, utils::makeLocalizedMessageList(msg::invalidGuid, std::string(elementName)), 0});
    });
}

void collectTargetGuids(const MetadataMap& metadata, std::vector<boost::uuids::uuid>& targets,
                        utils::ErrorInfoList& errors)
{
    const auto [begin, end] = metadata.equal_range(u"target");
    for (auto it = begin; it != end; ++it)
    {
        if (it->second.empty())
            continue;
        const boost::uuids::uuid target = parseGuidOrReport("target", it->second, errors);
        // A nil result means the text was bad and is already reported; a nil GUID written out in
        // full is dropped the same way.
        if (!target.is_nil())
            targets.push_back(target);
    }
}

// isInternal and guid keep the caller's values when their keys are absent, so set both before the
// call; targets and errors are appended to.
void readRuleTargets(const MetadataMap& metadata, bool& isInternal, boost::uuids::uuid& guid,
                     std::vector<boost::uuids::uuid>& targets, utils::ErrorInfoList& errors)
{
    if (const auto internal = metadata.find(u"isinternal"); internal != metadata.end())
        isInternal = utils::xml::equalsIgnoreCase(utils::xml::trimmed(internal->second), u"true");
    if (const auto found = metadata.find(u"guid"); found != metadata.end() && !found->second.empty())
        guid = parseGuidOrReport("guid", found->second, errors);
    collectTargetGuids(metadata, targets, errors);
}

std::optional<std::string> wrapRuleBodyForExport(std::string_view storedText)
{
    pugi::xml_document document;
    if (parses(storedText, document))
        return std::string(storedText);
    std::string wrapped;
    // The sequence would close the CDATA section early, and the Base64 alphabet has none of its
    // characters.
    if (storedText.find("]]>") == std::string_view::npos)
        wrapped = fmt::format("<rule>\n<![CDATA[\n*Rule has invalid syntax*\n{}\n]]>\n</rule>", storedText);
    else
        wrapped = fmt::format("<rule encoded=\"True\">\n{}\n</rule>", utils::encodeBase64(storedText));
    // The wrapping does not guarantee a readable document, so the result is parsed once more
    // before it is handed out.
    if (!parses(wrapped, document))
        return std::nullopt;
    return wrapped;
}

pugi::xml_node buildRuleMetadataNode(pugi::xml_node parent, const MetadataMap& metadata, const std::string& elementName)
{
    pugi::xml_node element = parent.append_child(elementName.c_str());
    std::map<std::u16string, pugi::xml_node> collections;
    for (const auto& [key, value] : metadata)
    {
        if (value.empty())
            continue;
        const std::string name = utils::toUtf8(key);
        pugi::xml_node holder = element;
        // Entries with empty text count too, so a key with one filled and one empty value still
        // gets a collection around its single element.
        if (metadata.count(key) > 1)
        {
            // A new map entry is an empty node, so the collection is appended once, at the key's
            // first filled value.
            pugi::xml_node& collection = collections[key];
            if (!collection)
                collection = element.append_child((name + "-collection").c_str());
            holder = collection;
        }
        holder.append_child(name.c_str()).append_child(pugi::node_pcdata).set_value(utils::toUtf8(value).c_str());
    }
    return element;
}

pugi::xml_node exportRuleNode(std::int64_t ruleId, std::string_view storedText, const ContainerNames& names,
                              const MetadataMap& metadata, ExportState& state, pugi::xml_document& scratch)
{
    const std::optional<std::string> body = wrapRuleBodyForExport(storedText);
    // Skipping leaves the state untouched, so the export can still succeed without this rule.
    if (!body)
        return {};
    if (!parses(*body, scratch))
    {
        state.errors.push_back(
            utils::ErrorInfo{0, makeLocalizedMessageList(msg::bodyParseError, names.body, std::to_string(ruleId)), 0});
        ++state.errorCount;
        return {};
    }
    pugi::xml_node rule;
    // There is no stop at the first match: the last matching top-level element is taken.
    for (pugi::xml_node child = scratch.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_element && namedAs(child, names.body))
            rule = child;
    if (!rule)
    {
        state.errors.push_back(
            utils::ErrorInfo{0, makeLocalizedMessageList(msg::bodyNotFound, names.body, std::to_string(ruleId)), 0});
        ++state.errorCount;
        return {};
    }
    // The element is built in scratch, so the returned node lives only until the next call parses
    // into the same scratch.
    pugi::xml_node element = buildRuleMetadataNode(scratch, metadata, names.metadata);
    element.append_copy(rule);
    return element;
}

std::string exportRules(const std::vector<std::tuple<std::int64_t, std::string, MetadataMap>>& rules,
                        const ContainerNames& names, ExportState& state)
{
    pugi::xml_document document;
    utils::xml::ensureUtf8Declaration(document);
    pugi::xml_node root = document.append_child(names.collection.c_str());
    pugi::xml_document scratch;
    for (const auto& [ruleId, text, metadata] : rules)
    {
        const pugi::xml_node node = exportRuleNode(ruleId, text, names, metadata, state, scratch);
        if (!node)
            continue;
        // The copy has to be made now, as the next round reloads scratch and destroys this node.
        root.append_copy(node);
        ++state.exportedCount;
    }
    // One failed rule voids the whole export, but only after the loop has gathered the errors of
    // the others. Errors left in state by an earlier run count as well, so pass in a fresh one.
    if (state.errorCount != 0 || !state.errors.empty())
    {
        state.success = false;
        return {};
    }
    state.success = true;
    if (state.exportedCount == 1)
    {
        // A lone rule is written without the collection. Its copy must come before the removal,
        // which destroys the subtree; with no rule at all the empty collection is written.
        document.append_copy(root.first_child());
        document.remove_child(root);
    }
    std::ostringstream out;
    document.save(out, "    ", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

std::set<std::u16string> toGuidStringSet(const std::vector<boost::uuids::uuid>& guids)
{
    std::set<std::u16string> texts;
    for (const auto& guid : guids)
        texts.insert(utils::toUuidWString(guid));
    return texts;
}

}  // namespace rulez
