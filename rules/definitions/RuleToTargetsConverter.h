#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "db/access/GroupRecords.h"
#include "rules/definitions/IRuleConverter.h"

namespace rulez
{

// Turns the old conditions on the computer's name or group (Halcyra ComputerName, ComputerGroup,
// ComputerGroupHierarchy) into the ids of the groups and computers the rule applies to, and removes them
// from the definition. Only conditions that select targets as a whole convert: one directly under
// "process" or under its top-level AND, or all the content of one OR there. Every result that is not
// Invalid carries targets: the converted ones, else the defaults, else the root group.
class RuleToTargetsConverter : public IRuleConverter
{
public:
    RuleToTargetsConverter(const std::vector<da::GroupInfoAndParentId>& groups, std::int32_t rootGroupId,
                           std::optional<std::vector<std::int32_t>> defaultTargets = std::nullopt);

    // utils::xml::ParsingError for a condition this conversion does not know (property, keyword, or an
    // empty value); the document is not changed then.
    RuleConversionResult convert(RuleDocument& document) override;
    dbc::RuleConversionFlags flags() const override { return dbc::RuleConversion_RulesToTargets; }

    // A name test of the old conditions: (lower-cased value, lower-cased candidate name) -> match.
    using Comparator = std::function<bool(const std::u16string& value, const std::u16string& name)>;
    // The comparator of an operator keyword (any letter case); none for a keyword it does not know.
    static const Comparator* findComparator(const std::string& keyword);

    struct Condition
    {
        Comparator comparator;  // empty: the condition cannot select targets
        std::u16string value;
        bool computerName = false;
        pugi::xml_node element;
    };

private:
    struct Candidate
    {
        std::int32_t id = 0;
        std::u16string name;
        bool isComputer = false;
    };

    static std::size_t countConvertibleConditions(const pugi::xml_node& process);
    static Condition parseCondition(const pugi::xml_node& element);
    std::vector<std::int32_t> computeTargets(const std::vector<Condition>& conditions) const;

    std::vector<Candidate> m_candidates;
    std::int32_t m_rootGroupId;
    std::optional<std::vector<std::int32_t>> m_defaultTargets;
};

}  // namespace rulez
