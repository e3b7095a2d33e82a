#pragma once

#include "common/utils/Ticks.h"

#include <cstdint>
#include <string>
#include <variant>

namespace filter_parsers
{

// A typed operand of a comparison. Strings hold their content without the quotes they were written
// in. The tree never carries SQL text: whoever renders it binds these values.
using FilterValue = std::variant<bool, std::int64_t, utils::TimePoint, std::string>;

// A node of a parsed "$filter" expression: a comparison (BasicFilter) or an AND/OR of two or more
// nodes (ComplexFilter). The text is the column of a comparison or the keyword of a combination.
class Filter
{
public:
    explicit Filter(std::string text) : m_text(std::move(text)) {}
    virtual ~Filter() = default;

    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;

    const std::string& text() const { return m_text; }

    // Appends the node's JSON form: {"COLUMN": {"OP": value}} or {"AND": [child,child]}.
    virtual void appendJson(std::string& out) const = 0;

private:
    std::string m_text;
};

}  // namespace filter_parsers
