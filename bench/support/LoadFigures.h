#pragma once

// What the hand-run benchmarks make of their measurements: percentiles of the times they took, and the
// table of figures they print at the end. Header-only, beside ServerUnderLoad.h.
#include <algorithm>
#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace benchload
{

// The value at the share p (0 to 1) of the sorted values, by the nearest rank below; 0 for no values.
inline double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

// One line of the table of figures.
struct FigureRow
{
    std::string figure;
    std::string value;
};

// Prints the figures as a table of two columns, the first as wide as its longest name.
inline void printFigures(const std::vector<FigureRow>& rows)
{
    std::size_t width = 0;
    for (const FigureRow& row : rows)
        width = std::max(width, row.figure.size());
    std::cout << fmt::format("| {:<{}} | value\n|{:-<{}}|------\n", "figure", width, "", width + 2);
    for (const FigureRow& row : rows)
        std::cout << fmt::format("| {:<{}} | {}\n", row.figure, width, row.value);
    std::cout << std::flush;
}

}  // namespace benchload
