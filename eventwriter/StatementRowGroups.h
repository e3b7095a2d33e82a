#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <string>
#include <string_view>

namespace eventwriter
{

// The writer's statements that take a group of rows take a power of two of them, at least the rows at hand,
// so that a few prepared texts serve every batch; the caller repeats its last row to fill the group, which
// each such statement is written to take as changing nothing.
inline std::size_t statementRowGroup(std::size_t rows)
{
    return std::bit_ceil(std::max<std::size_t>(rows, 1));
}

// The text of a group of rows: the first row's text, then the next rows' text for each other row.
inline std::string statementRowsText(std::size_t group, std::string_view first, std::string_view next)
{
    std::string text(first);
    text.reserve(first.size() + next.size() * (group > 0 ? group - 1 : 0));
    for (std::size_t i = 1; i < group; ++i)
        text += next;
    return text;
}

}  // namespace eventwriter
