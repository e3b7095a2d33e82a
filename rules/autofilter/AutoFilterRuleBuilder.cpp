/*
 * Writes the XML rule that drops the most frequent kinds of events of one process. build() first
 * settles the rule name, then writes the description and the action, then the conditions that
 * recognise the process, and last the operations whose share reaches the minimum. The statistics
 * come from the process record given to the constructor, which is held by reference and must stay
 * alive until build() has returned. ruleName() is empty before that call.
 */
#include "rules/autofilter/AutoFilterRuleBuilder.h"

#include <array>
#include <sstream>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/utils/TextConversion.h"
#include "db/access/NoisyClientsEventData.h"
#include "events/model/PrefixedPath.h"
#include "rules/definitions/XmlCommentText.h"

namespace rules
{
namespace
{

constexpr std::int32_t kSignatureTrusted = 90;
constexpr std::int32_t kSignatureValid = 80;

// The operation types of the five groups whose shares the statistics give, in the rule vocabulary's names.
const std::array<std::vector<const char*>, 5> kOperationGroups{{
    {"WriteFile", "DeleteFile", "RenameFile", "TruncateFile", "ReadFile", "CreateNamedPipe"},
    {"TcpIpConnect", "TcpIpAccept", "TcpIpProtocolIdentified"},
    {"RegSetValue", "RegDeleteKey", "RegDeleteValue", "RegRenameKey"},
    {"HttpRequest"},
    {"DnsRequest"},
}};

// pugixml copies the strings and escapes them on saving, so callers may pass temporaries and
// values with quotes or ampersands.
void addCondition(pugi::xml_node parent, const char* component, const char* property, const char* condition,
                  const std::string& value)
{
    pugi::xml_node node = parent.append_child("condition");
    node.append_attribute("component") = component;
    node.append_attribute("property") = property;
    node.append_attribute("condition") = condition;
    node.append_attribute("value") = value.c_str();
}

}  // namespace

AutoFilterRuleBuilder::AutoFilterRuleBuilder(const da::NoisyClientProcess& process, float minEventTypeShare)
    : m_process(process), m_minEventTypeShare(minEventTypeShare)
{
}

std::string AutoFilterRuleBuilder::build()
{
    const std::string fileName = utils::toUtf8(m_process.fileName);
    m_ruleName = fmt::format("Auto-filter for \"{}\" on \"{}\"", fileName, utils::toUtf8(m_process.computerName));

    pugi::xml_document document;
    // Without a declaration node of its own, pugixml would write a default one on saving, and that
    // one names no encoding for UTF-8 output.
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "utf-8";
    pugi::xml_node rule = document.append_child("rule");
    pugi::xml_node description = rule.append_child("description");
    description.append_child("name").text() = m_ruleName.c_str();
    description.append_child("category").text() = "AUTO_GENERATED";
    description.append_child("severity").text() = "20";
    rule.append_child("action").append_attribute("name") = "DropEvent";
    pugi::xml_node definition = rule.append_child("definition");

    pugi::xml_node oper = definition.append_child("process").append_child("operator");
    oper.append_attribute("type") = "and";
    oper.append_child(pugi::node_comment)
        .set_value(fmt::format("This module is responsible for {:.1f}% of all events recorded for this machine",
                               m_process.moduleEventsShare * 100)
                       .c_str());
    // The two values are compared for equality, so any other signature type, even a higher one,
    // leads to the path condition, as does a missing signer.
    const bool wellSigned = m_process.signer && (m_process.signer->signatureType == kSignatureTrusted ||
                                                 m_process.signer->signatureType == kSignatureValid);
    // These conditions leave out the directory, so the rule also matches the same signed program
    // in another place. The signature condition is part of the AND, so a file that merely has the
    // same name does not match.
    if (wellSigned)
    {
        addCondition(oper, "FileItem", "FileName", "is", fileName);
        addCondition(oper, "Module", "SignerName", "is", utils::toUtf8(m_process.signer->signerName));
        addCondition(oper, "Module", "SignatureType", "greaterOrEqual", "Valid");
    }
    else
        // The full path as the engine renders the image's path: its location's prefix, then the rest.
        addCondition(oper, "FileItem", "FullPath", "is",
                     utils::toUtf8(events::PrefixedPath(m_process.mountPoint, m_process.modulePath).toString(false)));

    // If no group reaches the minimum share, this element stays empty.
    pugi::xml_node operations = definition.append_child("operations");
    // operationShares is read with the same index as kOperationGroups, so both must list the
    // groups in the same order.
    for (std::size_t group = 0; group < kOperationGroups.size(); ++group)
    {
        const float share = m_process.operationShares[group];
        // A share equal to the minimum is kept: with a minimum of 0.25, a group at 0.25 is written
        // with the comment text 25.0%, and one at 0.24 is left out.
        if (share < m_minEventTypeShare)
            continue;
        operations.append_child(pugi::node_comment)
            .set_value(
                xmlCommentText(fmt::format("Below operations are {:.1f}% of process events", share * 100.0F)).c_str());
        // The engine refuses an operation without an expression; an AND without operands holds for every
        // event of the type.
        for (const char* type : kOperationGroups[group])
        {
            pugi::xml_node operation = operations.append_child("operation");
            operation.append_attribute("type") = type;
            operation.append_child("operator").append_attribute("type") = "AND";
        }
    }

    std::ostringstream out;
    // For output, encoding_auto means UTF-8, which agrees with the declaration above.
    document.save(out, "    ", pugi::format_indent, pugi::encoding_auto);
    return out.str();
}

}  // namespace rules
