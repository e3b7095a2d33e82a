#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "common/json/JsonValue.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/groups/INode.h"

namespace json_generator
{

// The typed inputs of one grid query. A builder reads the first input of each kind it needs and
// every named parameter; the order of the kinds in the variant is their number.
namespace input
{
// 0: the page, rows from offset on.
struct Range
{
    std::int64_t offset = 0;
    std::int64_t count = 0;
};
// 1: the computer group the list is scoped to.
struct GroupFilter
{
    groups::INodePtr node;
};
// 2: the user's language.
struct LanguageId
{
    std::int32_t id = 0;
};
// 3: the grid request.
struct GridRequest
{
    utils::JsonValuePtr json;
};
// 4: the groups and computers the user may see.
struct AccessibleGroups
{
    std::vector<groups::INodePtr> nodes;
    bool groupsOnly = false;
};
// 5: leave out the objects of removed computers.
struct ExcludeRemoved
{
    bool exclude = false;
};
// 6: the right that widens the visible objects.
struct ObjectReference
{
    taliso::AccessRight right;
};
// 7: a user pattern: #name expands to the value.
struct NamedParameter
{
    std::string name;
    std::string value;
};
}  // namespace input

using JGInput =
    std::variant<input::Range, input::GroupFilter, input::LanguageId, input::GridRequest, input::AccessibleGroups,
                 input::ExcludeRemoved, input::ObjectReference, input::NamedParameter>;

class JGInputFilters
{
public:
    JGInputFilters() = default;

    template <typename Input>
    JGInputFilters& add(Input value)
    {
        m_inputs.emplace_back(std::move(value));
        return *this;
    }

    // The first input of that kind, or null.
    template <typename Input>
    const Input* first() const noexcept
    {
        for (const JGInput& item : m_inputs)
            if (const Input* found = std::get_if<Input>(&item))
                return found;
        return nullptr;
    }

    // The grid request of the first kind-3 input, or null.
    utils::JsonValuePtr gridRequest() const
    {
        const input::GridRequest* request = first<input::GridRequest>();
        return request != nullptr ? request->json : nullptr;
    }

    const std::vector<JGInput>& items() const noexcept { return m_inputs; }
    bool empty() const noexcept { return m_inputs.empty(); }

private:
    std::vector<JGInput> m_inputs;
};

}  // namespace json_generator
