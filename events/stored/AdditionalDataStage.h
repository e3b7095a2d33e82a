#pragma once

#include <cstdint>

namespace dbc
{
class ResultSet;
}

namespace events
{
class USBMountEvent;
}

namespace da
{

class EventContainer;
struct ReadingContext;

// The second stage of a reading pass: the data that kinds of events keep in tables of their own,
// one step per kind over the positions the row decoder listed, each step only when its list is not
// empty. Steps over many events use one statement over a temporary table of the events' ids; the
// others run one prepared statement per event. Some steps report processes the events name, which
// the process stage then reads.
class AdditionalDataStage
{
public:
    static void collect(const ReadingContext& context, EventContainer& container);

    static void collectFileRenameAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectModuleAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectUserInfoAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectDnsAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectRegistryAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectAmsiTriggerAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectWmiPersistenceAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectWmiExecutionAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectWmiQueryAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectTcpIpProtocolIdentifiedAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectOpenProcessAccessesAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectModuleFileDirAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectWinServicesActivityAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectWinScheduledTaskAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectBitsJobAddFileAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectVolumeShadowCopyDeleteAdditionalData(const ReadingContext& context, EventContainer& container);
    static void collectUSBMountAdditionalData(const ReadingContext& context, EventContainer& container);
    static void getUSBInterfaces(const ReadingContext& context, events::USBMountEvent& event);
};

}  // namespace da
