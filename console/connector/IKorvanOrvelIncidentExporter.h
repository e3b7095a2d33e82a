#pragma once

#include <future>
#include <vector>

#include "console/connector/TalisoRecords.h"

namespace console
{

// What the incident notifications need of a console connector.
class IKorvanOrvelIncidentExporter
{
public:
    virtual ~IKorvanOrvelIncidentExporter() = default;

    virtual std::future<void> exportIncidents(std::vector<taliso::Incident> incidents);
};

}  // namespace console
