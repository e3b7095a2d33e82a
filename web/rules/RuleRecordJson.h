#pragma once

#include <string>

namespace da
{
struct Rule;
}  // namespace da

namespace web
{

// The rule record as the console reads it: one JSON object with the keys in the console's order.
std::string ruleRecordJson(const da::Rule& rule);

// 1 for scores 1 to 39, 2 for 40 to 69, 3 for 70 to 100, 0 outside 1 to 100.
int severityLevelOfScore(int score) noexcept;

}  // namespace web
