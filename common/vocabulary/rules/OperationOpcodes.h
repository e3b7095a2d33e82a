#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rules
{

// Operation types of rules (0..45 named, 46..49 internal) and the event operation codes each covers.
inline constexpr int operationTypeCount = 51;
inline constexpr int unknownOperationType = 50;

// The codes of one operation type, in table order; empty for a type outside 0..50.
std::span<const std::uint8_t> operationOpcodes(int operationType);

// The union of the codes of the given types, ascending, without duplicates.
std::vector<std::uint8_t> opcodesOfOperationTypes(std::span<const int> operationTypes);

// The first type, in ascending order, whose list holds the code; 50 when none does.
int operationTypeOfOpcode(std::uint8_t opcode);

// Whether the code's type is one whose events carry detail records that rules evaluate.
bool isDetailOpcode(std::uint8_t opcode);

// The type of an operation name as a rule's XML writes it, compared without regard to case;
// "PEDrop" and "CreateRemoteThread" are older names of 12 and 14; any other name is 50.
int operationTypeFromName(std::string_view name);

// The types a rule's operation names stand for: unknown names are dropped, and when at least one
// name is known the process types 11, 47 and 48 are added, so such a rule also sees process events.
std::vector<int> operationTypesOfRule(const std::vector<std::string>& operationNames);

}  // namespace rules
