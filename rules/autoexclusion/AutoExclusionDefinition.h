#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rules
{

class AnalysisStrategy;

// One condition of an exclusion: a rule XML component, property and operator, and the values that
// any may match.
struct ExclusionConditionGroup
{
    std::string component;
    std::string property;
    std::string condition;
    std::vector<std::string> values;
};

struct ExclusionOperationGroups
{
    std::string operationType;  // WmiQuery, LoadDLL or OpenProcess
    std::vector<ExclusionConditionGroup> groups;
};

// What an automatic exclusion matches: the process, its parent and operation-specific conditions.
struct AutoExclusionDefinition
{
    std::vector<ExclusionConditionGroup> process;
    std::vector<ExclusionConditionGroup> parentProcess;
    std::vector<ExclusionOperationGroups> operations;
};

// The conditions naming exactly the strategy's selected values.
AutoExclusionDefinition buildExclusionDefinition(const AnalysisStrategy& strategy);

// Compact rule XML of an exclusion (no actions); every text is escaped.
std::string writeExclusionXml(const std::string& name, const std::string& comment, const std::string& category,
                              const AutoExclusionDefinition& definition);

// True when the console's simple form cannot show the definition.
bool isAdvancedDefinition(const AutoExclusionDefinition& definition);

}  // namespace rules
