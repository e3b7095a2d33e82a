/*
 * Compilation runs in passes over one XML element: child names are checked first, then the
 * process, the parent, the ancestors and the operations are parsed in that fixed order, and the
 * checks for an empty definition and for valid markup come last. Helpers report a problem through
 * the shared error record and a false result, which compile passes on at once. The table is filled
 * as the passes go, so a failed compilation may leave it partly filled. Step bits are handed out
 * in document order, and stepMask later tells whether there was any operation.
 */
#include "rules/engine/DefinitionCompiler.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "common/utils/TextConversion.h"
#include "rules/definitions/RuleAttributes.h"
#include "rules/definitions/RuleMarkup.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/language/ExpressionParser.h"
#include "rules/model/EOperationType.h"

namespace rules
{

namespace definition_compiler_detail
{

bool isElement(const pugi::xml_node& node)
{
    return node.type() == pugi::node_element;
}

// Lowers ASCII letters only, which is enough because the names it is compared with are plain ASCII
// and lower case.
std::string lowerName(const pugi::xml_node& node)
{
    std::string name = node.name();
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return name;
}

// The id is written only on success, so a caller's default survives a failure. A negative id means
// no condition to the final check in compile.
bool parseCondition(IExpressionParserSite& site, const RuleMetadata& metadata, const pugi::xml_node& element,
                    utils::ErrorInfo& error, std::int32_t& id)
{
    ConditionId condition = kNoConditionId;
    if (!ExpressionParser::parse(site, element, error, metadata.os, metadata.actions, condition))
        return false;
    id = static_cast<std::int32_t>(condition);
    return true;
}

// Lets a caller record the problem and return false in one statement.
bool fail(utils::ErrorInfo& error, utils::ErrorInfo problem)
{
    error = std::move(problem);
    return false;
}

bool compileOperations(IExpressionParserSite& site, const RuleMetadata& metadata, const pugi::xml_node& operations,
                       OperationConditionTable& table, utils::ErrorInfo& error)
{
    // An empty mode counts as "or"; a text other than "and" or "or", in whatever case, is refused.
    const std::u16string mode = utils::xml::wideAttribute(operations, "operator");
    bool allOf = false;
    if (utils::xml::equalsIgnoreCase(mode, u"and"))
        allOf = true;
    else if (!mode.empty() && !utils::xml::equalsIgnoreCase(mode, u"or"))
        return fail(error,
                    rulez::makeErrorInfo(operations, DefinitionCompiler::invalidLogicalOperator, utils::toUtf8(mode)));

    // Bit 0 is never given to an operation, so the first one gets 2, the next 4, and so on up to
    // the top bit of the word.
    std::uint64_t bit = 2;
    for (const pugi::xml_node& operation : operations.children())
    {
        if (!isElement(operation))
            continue;
        // The bit has been shifted out of the 64-bit word: the 63 usable bits are spent and a
        // further operation has no step of its own.
        if (bit == 0)
            return fail(error, rulez::makeErrorInfo(operation, DefinitionCompiler::tooManyOperations));
        std::u16string typeName;
        if (!rulez::readRequiredAttribute(typeName, operation, "type", error))
            return false;
        const EOperationType type = operationTypeFromName(typeName);
        // This check must come before the type is used as an index into operationLists.
        if (!isRuleOperation(type))
            return fail(error, rulez::makeErrorInfo(operation, DefinitionCompiler::unknownOperationType,
                                                    utils::toUtf8(typeName)));
        // Text and comments inside the operation do not count as an expression; at least one child
        // element is needed.
        bool hasExpression = false;
        for (const pugi::xml_node& child : operation.children())
            hasExpression = hasExpression || isElement(child);
        if (!hasExpression)
            return fail(error, rulez::makeErrorInfo(operation, DefinitionCompiler::missingExpression));
        // A write needs a second bit for its truncation; the last bit alone cannot hold it.
        if (type == EOperationType::WriteFile && (bit << 1) == 0)
            return fail(error, rulez::makeErrorInfo(operation, DefinitionCompiler::tooManyOperations));
        std::int32_t condition = -1;
        if (!parseCondition(site, metadata, operation, error, condition))
            return false;

        auto& list = table.operationLists[static_cast<std::size_t>(type)];
        list.push_back({condition, bit});
        table.stepMask |= bit;
        if (type == EOperationType::WriteFile)
        {
            // A write also stands for a truncation, on a bit of its own; in all-of mode the write
            // event satisfies both bits.
            const std::uint64_t truncation = bit << 1;
            table.operationLists[static_cast<std::size_t>(EOperationType::TruncateFile)].push_back(
                {condition, truncation});
            table.stepMask |= truncation;
            // With bit 2, the write entry now carries 6 while the truncation entry keeps 4.
            if (allOf)
                list.back().stepBits |= truncation;
            bit <<= 2;
        }
        else
        {
            bit <<= 1;
        }
    }
    // One plain operation leaves stepMask at 3 or less, so "or" and "and" mean the same. Two
    // operations set 2 and 4, which exceeds 3, and any one step is then enough. A lone write also
    // takes two bits and gets the same treatment.
    if (!allOf && table.stepMask > 3)
        table.allStepsRequired = false;
    return true;
}

}  // namespace definition_compiler_detail

bool DefinitionCompiler::compile(IExpressionParserSite& site, const RuleMetadata& metadata,
                                 const pugi::xml_node& definition, OperationConditionTable& table,
                                 utils::ErrorInfo& error)
{
    using namespace definition_compiler_detail;
    // Lower case, to match lowerName. Sequence, threshold and message are accepted here but not
    // compiled by this method.
    static constexpr std::string_view allowed[] = {"process",   "parentprocess", "ancestor", "sequence",
                                                   "threshold", "operations",    "message"};
    for (const pugi::xml_node& child : definition.children())
    {
        if (!isElement(child))
            continue;
        const std::string name = lowerName(child);
        bool known = false;
        for (const std::string_view candidate : allowed)
            known = known || name == candidate;
        if (!known)
            return fail(error, rulez::makeErrorInfo(child, unsupportedRootElement, std::string(child.name())));
    }

    if (const pugi::xml_node process = utils::xml::findChildIgnoreCase(definition, u"process"))
        if (!parseCondition(site, metadata, process, error, table.processCondition))
            return false;

    if (const pugi::xml_node parent = utils::xml::findChildIgnoreCase(definition, u"parentprocess"))
    {
        OperationConditionTable::AncestorStep step;
        if (!parseCondition(site, metadata, parent, error, step.condition))
            return false;
        // The parent is stored as an ancestor step at distance 1, ahead of the ancestor elements
        // wherever it stands in the document.
        step.distance = 1;
        table.ancestorSteps.push_back(step);
    }

    for (const pugi::xml_node& child : definition.children())
    {
        if (!isElement(child) || lowerName(child) != "ancestor")
            continue;
        OperationConditionTable::AncestorStep step;
        if (!parseCondition(site, metadata, child, error, step.condition))
            return false;
        step.unique = child.attribute("unique").as_bool(false);
        // Without a distance attribute the step keeps -1, which tells it apart from a fixed
        // distance such as the parent's 1.
        step.distance = child.attribute("distance").as_int(-1);
        table.ancestorSteps.push_back(step);
    }

    if (const pugi::xml_node operations = utils::xml::findChildIgnoreCase(definition, u"operations"))
        if (!compileOperations(site, metadata, operations, table, error))
            return false;

    bool ancestorCondition = false;
    for (const auto& step : table.ancestorSteps)
        ancestorCondition = ancestorCondition || step.condition >= 0;
    // Elements may be present and still yield no condition, so the ids are tested, not the
    // elements. A stepMask below 2 means that no operation was added.
    if (table.processCondition < 0 && !ancestorCondition && table.stepMask < 2)
        return fail(error, rulez::makeErrorInfo(definition, emptyDefinition));

    return rulez::validateRuleMarkup(definition, error);
}

}  // namespace rules
