#pragma once

#include "events/model/ConstVisitor.h"

namespace events
{

// Keeps only module metadata, reputation and machine data: what the module pass counts.
class MetadataEventFilter : public ConstVisitor
{
public:
    bool visitDefault(const BaseEvent* event) override;
    bool visitMetadataEvent(const MetadataEvent* event) override;
    bool visitRepunetEvent(const RepunetEvent* event) override;
    bool visitMachineDataEvent(const MachineDataEvent* event) override;
};

}  // namespace events
