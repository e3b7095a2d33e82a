/*
 * Reads the sequence or threshold settings and the operation list of a rule definition.
 * readRuleParameters is the entry for the settings: its helpers throw ParsingError on a bad value,
 * and it turns the first such error into an entry of the error list. readOperationTypes collects
 * type numbers, and operationTypesToOpcodes maps such numbers to opcodes through a fixed table.
 * Two functions read the "operator" attribute: one reports a bad value, the other only answers
 * whether it is "and".
 */
#include "rules/definitions/RuleParametersReader.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>

#include "common/utils/TextConversion.h"
#include "rules/definitions/ParsingError.h"
#include "rules/definitions/RuleAttributes.h"
#include "rules/definitions/RuleMessages.h"
#include "rules/definitions/RuleVocabulary.h"
#include "rules/definitions/XmlHelpers.h"
#include "rules/definitions/XmlLoading.h"
#include "rules/model/EOperationType.h"
#include "rules/model/RuleActions.h"

namespace rulez
{

rules::Cardinality readCardinality(const pugi::xml_node& node)
{
    rules::Cardinality cardinality;
    pugi::xml_node list;
    if (!findChildElement(node, element::cardinality, list))
        return cardinality;
    pugi::xml_node property;
    while (nextChildElement(list, property, element::property))
    {
        const std::string name = property.attribute("name").value();
        const auto index = vqr::threshold::cardinalityPropertyIndex(name);
        if (!index)
            throw utils::xml::ParsingError(utils::makeLocalizedMessageList(msg::invalidArgument, name),
                                           utils::xml::nodeOffset(property));
        const std::uint32_t value = readUnsignedAttribute(property, "value");
        // Zero is refused with a message of its own, so a limit that gets set is at least 1.
        if (value == 0)
            throw utils::xml::ParsingError(
                makeLocalizedMessageList(msg::invalidValue, std::string("0"), std::string("value")),
                utils::xml::nodeOffset(property));
        cardinality.set(*index, value);
    }
    return cardinality;
}

vqr::AggregateOn readAggregateOn(const pugi::xml_node& node)
{
    vqr::AggregateOn scopes;
    pugi::xml_node list;
    if (!findChildElement(node, element::aggregateOn, list))
        return scopes;
    pugi::xml_node property;
    while (nextChildElement(list, property, element::property))
    {
        const std::string name = property.attribute("name").value();
        const auto scope = vqr::aggregationScopeFromName(name);
        if (!scope)
            throw utils::xml::ParsingError(utils::makeLocalizedMessageList(msg::invalidArgument, name));
        scopes.push_back(static_cast<std::int32_t>(*scope));
    }
    return scopes;
}

vqr::ExtendedIncidentRuleDefinition readRuleParameters(const pugi::xml_node& definition, std::uint32_t actions,
                                                       utils::ErrorInfoList& errors)
{
    pugi::xml_node sequence;
    pugi::xml_node threshold;
    // The second search runs only if the first finds nothing, so a definition with both elements
    // is read as a sequence and its threshold is ignored.
    if (!findChildElement(definition, element::sequence, sequence) &&
        !findChildElement(definition, element::threshold, threshold))
        return {};
    // Both forms need the incident action, so the caller has to pass the actions in their final,
    // adjusted state.
    if ((actions & rules::actions::reportIncident) == 0)
    {
        errors.push_back(makeErrorInfo(pugi::xml_node(), msg::onlyAction, std::string("ReportIncident")));
        return {};
    }
    try
    {
        if (sequence)
        {
            vqr::sequence::SequenceRuleDefinition parameters;
            parameters.count = readCount(sequence);
            parameters.maxSpan = readDurationAttribute(sequence, "maxSpan");
            parameters.aggregateOn = readAggregateOn(sequence);
            // A sequence read from one rule is a single step: index 0 of 1.
            parameters.stepIndex = 0;
            parameters.stepCount = 1;
            return parameters;
        }
        vqr::threshold::ThresholdRuleDefinition parameters;
        parameters.count = readCount(threshold);
        parameters.interval = readDurationAttribute(threshold, "interval");
        parameters.cardinality = readCardinality(threshold);
        parameters.aggregateOn = readAggregateOn(threshold);
        return parameters;
    }
    catch (const utils::xml::ParsingError& failure)
    {
        // Values read before the failure are dropped. The caller gets default parameters and has
        // to look at the errors to tell this from a definition without either element.
        errors.push_back(utils::ErrorInfo{failure.offset, failure.localizedMessage(), 0});
        return {};
    }
}

// The first child of the document must be the root element: a comment or declaration kept in front
// of it by the parse flags would leave the result empty.
std::vector<std::uint8_t> readOperationTypes(const pugi::xml_node& document)
{
    std::vector<std::uint8_t> types;
    const pugi::xml_node definition = utils::xml::findChildIgnoreCase(document.first_child(), u"definition");
    const pugi::xml_node operations = utils::xml::findChildIgnoreCase(definition, u"operations");
    if (!operations)
        return types;
    for (pugi::xml_node operation = operations.first_child(); operation; operation = operation.next_sibling())
    {
        const auto type = rules::operationTypeFromName(utils::xml::wideAttribute(operation, "type"));
        if (!rules::isRuleOperation(type))
            continue;
        const auto number = static_cast<std::uint8_t>(type);
        if (std::find(types.begin(), types.end(), number) == types.end())
            types.push_back(number);
    }
    // The process types are added only if the rule itself names an accepted operation, so an empty
    // result still means that it names none.
    if (!types.empty())
        for (const auto type : {rules::EOperationType::CreateProcess, rules::EOperationType::ProcessStart,
                                rules::EOperationType::ProcessEnd})
            types.push_back(static_cast<std::uint8_t>(type));
    return types;
}

bool readLogicalOperator(bool& isOr, const pugi::xml_node& node, utils::ErrorInfo& error)
{
    const std::u16string value = utils::xml::wideAttribute(node, "operator");
    if (utils::xml::equalsIgnoreCase(value, u"and"))
    {
        isOr = false;
        return true;
    }
    // A missing operator counts as "or". isOr is not written on this path, so the caller has to
    // set its default before the call.
    if (value.empty() || utils::xml::equalsIgnoreCase(value, u"or"))
        return true;
    error = makeErrorInfo(node, msg::invalidLogicalOperator, utils::toUtf8(value));
    return false;
}

// A text that does not parse and a definition without operations both give false, the same answer
// as for an "or" rule.
bool hasAndOperations(std::string_view ruleText)
{
    pugi::xml_document document;
    if (!document.load_buffer(ruleText.data(), ruleText.size(), pugi::parse_default, pugi::encoding_auto))
        return false;
    // parse_default leaves declarations and comments out of the tree, so the first child is the
    // root element.
    const pugi::xml_node definition = utils::xml::findChildIgnoreCase(document.first_child(), u"definition");
    const pugi::xml_node operations = utils::xml::findChildIgnoreCase(definition, u"operations");
    if (!operations)
        return false;
    return utils::xml::equalsIgnoreCase(utils::xml::wideAttribute(operations, "operator"), u"and");
}

}  // namespace rulez

namespace rules
{

namespace
{

using Opcodes = std::initializer_list<std::uint8_t>;

// By operation type number; 47 and 48 are process starts and ends, which every operation rule
// also needs to follow its processes.
const std::array<std::vector<std::uint8_t>, 49>& opcodeTable()
{
    // The position is the type number, so a new type must go at the end, and the array size has to
    // grow with it. Number 46 maps to no opcode.
    static const std::array<std::vector<std::uint8_t>, 49> table{{
        Opcodes{25},     Opcodes{21, 28},     Opcodes{22}, Opcodes{29}, Opcodes{32}, Opcodes{35},
        Opcodes{43},     Opcodes{42},         Opcodes{44}, Opcodes{49}, Opcodes{48}, Opcodes{1, 203, 6, 201},
        Opcodes{50},     Opcodes{52, 51, 53}, Opcodes{14}, Opcodes{54}, Opcodes{63}, Opcodes{55, 88},
        Opcodes{56, 89}, Opcodes{57},         Opcodes{58}, Opcodes{59}, Opcodes{60}, Opcodes{61},
        Opcodes{62},     Opcodes{64},         Opcodes{65}, Opcodes{66}, Opcodes{15}, Opcodes{67},
        Opcodes{68},     Opcodes{69},         Opcodes{70}, Opcodes{71}, Opcodes{72}, Opcodes{73},
        Opcodes{74},     Opcodes{75},         Opcodes{76}, Opcodes{77}, Opcodes{81}, Opcodes{85},
        Opcodes{86},     Opcodes{87},         Opcodes{90}, Opcodes{91}, Opcodes{},   Opcodes{1, 203, 6, 201},
        Opcodes{4, 2},
    }};
    return table;
}

}  // namespace

// Types may share opcodes, so the list is sorted and made unique: types 11, 47 and 48 collect 1,
// 203, 6, 201 twice and 4, 2 once, and the result is 1, 2, 4, 6, 201, 203.
std::vector<std::uint8_t> operationTypesToOpcodes(const std::vector<std::uint8_t>& operationTypes)
{
    std::vector<std::uint8_t> opcodes;
    const auto& table = opcodeTable();
    // A number beyond the table is skipped without an error.
    for (const std::uint8_t type : operationTypes)
        if (type < table.size())
            opcodes.insert(opcodes.end(), table[type].begin(), table[type].end());
    std::sort(opcodes.begin(), opcodes.end());
    opcodes.erase(std::unique(opcodes.begin(), opcodes.end()), opcodes.end());
    return opcodes;
}

}  // namespace rules
