#pragma once

namespace rules
{

// The configuration rows of the database that hold the learning period; the console writes them.
inline constexpr const char* kLearningModeStart = "learningModeStart";
inline constexpr const char* kLearningModeEnd = "learningModeEnd";
inline constexpr const char* kLearningModeAutoExclusionsCount = "learningModeAutoExclusionsCount";
inline constexpr const char* kLearningModeAutoEnableExclusions = "learningModeAutoEnableExclusions";

}  // namespace rules
