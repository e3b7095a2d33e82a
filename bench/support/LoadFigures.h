#pragma once

// What the hand-run benchmarks make of their measurements: percentiles of the times they took, the database's
// status counters, and the table of figures they print at the end. Header-only, beside ServerUnderLoad.h.
#include <algorithm>
#include <cstddef>
#include <iostream>
#include <map>
#include <sstream>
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

// The database's status counters from the rows "name value" of a SHOW GLOBAL STATUS, as the mariadb client
// prints them, by name.
inline std::map<std::string, double> statusCounters(const std::string& rows)
{
    std::map<std::string, double> counters;
    std::istringstream lines(rows);
    std::string name;
    double value = 0;
    while (lines >> name >> value)
        counters[name] = value;
    return counters;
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
