#pragma once

#include "common/filters/Filter.h"

namespace filter_parsers
{

// One comparison: column, operator and a typed value.
class BasicFilter : public Filter
{
public:
    BasicFilter(std::string column, std::string op, FilterValue value);

    const std::string& column() const { return text(); }
    const std::string& op() const { return m_operator; }
    const FilterValue& value() const { return m_value; }

    // The value as a JSON literal: true/false, decimal digits, the UTC time as
    // "YYYY-MM-DDTHH:MM:SSZ" in quotes, or the string quoted and escaped for JSON.
    std::string valueText() const;

    void appendJson(std::string& out) const override;

private:
    std::string m_operator;
    FilterValue m_value;
};

}  // namespace filter_parsers
