#pragma once

#include <vector>

#include "rules/autoexclusion/AlarmProperty.h"

namespace rules
{

// The parsed form of one strategy setting such as "processname,~commandline,(0.3/0.8)".
struct AutoExclusionStrategySetting
{
    double low = 0.2;
    double high = 0.9;
    std::vector<AlarmProperty> properties;
    std::vector<AlarmProperty> optionalProperties;
};

}  // namespace rules
