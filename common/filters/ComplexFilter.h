#pragma once

#include "common/filters/Filter.h"

#include <memory>
#include <vector>

namespace filter_parsers
{

// "AND" or "OR" over two or more nodes, in the order they were written.
class ComplexFilter : public Filter
{
public:
    ComplexFilter(std::string keyword, std::vector<std::unique_ptr<Filter>> children);

    const std::string& keyword() const { return text(); }
    const std::vector<std::unique_ptr<Filter>>& children() const { return m_children; }

    void appendJson(std::string& out) const override;

private:
    std::vector<std::unique_ptr<Filter>> m_children;
};

}  // namespace filter_parsers
