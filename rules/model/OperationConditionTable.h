#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rules
{

// The compiled definition of one rule: which conditions of the engine's condition table (by index)
// its process, its ancestors and each of its operations must meet. A condition index of -1 means
// none.
struct OperationConditionTable
{
    static constexpr std::size_t operationTypeCount = 46;

    struct AncestorStep
    {
        std::int32_t condition = -1;
        bool unique = false;
        std::int32_t distance = -1;  // -1: at any depth

        friend bool operator==(const AncestorStep&, const AncestorStep&) = default;
    };

    struct OperationEntry
    {
        std::int32_t condition = -1;
        std::uint64_t stepBits = 0;

        friend bool operator==(const OperationEntry&, const OperationEntry&) = default;
    };

    std::int32_t processCondition = -1;
    std::vector<AncestorStep> ancestorSteps;
    std::array<std::vector<OperationEntry>, operationTypeCount> operationLists;
    // The union of the operations' step bits; bit 0 is never set here.
    std::uint64_t stepMask = 0;
    bool allStepsRequired = true;

    OperationConditionTable() = default;
    // A table is handed over, never shared: whoever gives it away is left with an empty one.
    OperationConditionTable(OperationConditionTable&& other) noexcept;
    OperationConditionTable& operator=(OperationConditionTable&& other) noexcept;
    OperationConditionTable(const OperationConditionTable&) = delete;
    OperationConditionTable& operator=(const OperationConditionTable&) = delete;
    ~OperationConditionTable() = default;

    // Whether the definition has a process part: a process condition or an ancestor step with a
    // condition.
    bool hasProcessPart() const noexcept;

    // Whether the table is in its freshly made state.
    bool empty() const noexcept;

    void clear() noexcept;
};

}  // namespace rules
