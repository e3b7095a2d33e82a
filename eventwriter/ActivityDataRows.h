#pragma once

// The per-kind records of the event kinds whose data is stored one event at a time: AMSI script
// triggers, WMI persistence and execution, Windows services and scheduled tasks, volume shadow copy
// deletions and USB mounts. Each record starts with the row index of its event row (its position in the
// worker's event records of the batch); the visits fill them, the record-by-record save steps read them
// once the event rows have their ids.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"
#include "events/model/InternedScriptText.h"

class ProcessReference;

namespace eventwriter
{
class UserReference;
}  // namespace eventwriter

namespace eventwriter
{

// The longest piece of a script stored as one fragment row, in UTF-16 units.
inline constexpr std::size_t kAmsiFragmentWidth = 16000;

// A script handed to the Antimalware Scan Interface. The text stays interned (shared with the event),
// and is cut into fragments only when it is written.
struct AmsiScriptRecord
{
    std::size_t rowIndex = 0;
    std::u16string scriptApplication;
    std::u16string scriptName;
    events::InternedScriptText script;
    std::optional<utils::UniqueModuleIdentifier::Sha1Digest> sha1;
    std::optional<utils::UniqueModuleIdentifier::Sha256Digest> sha256;

    // The script in pieces of at most kAmsiFragmentWidth units, in order; a piece never ends on the high
    // half of a surrogate pair. An empty script has no fragment. The views point into the interned text.
    std::vector<std::u16string_view> fragments() const;
};

struct VolumeShadowCopyDeleteRecord
{
    std::size_t rowIndex = 0;
    std::array<std::uint8_t, 16> shadowId{};
    std::u16string snapshotDeviceObject;
    std::u16string originalVolumeName;
    std::u16string originatingMachine;
    std::u16string serviceMachine;
    std::u16string providerName;
};

struct WmiPersistenceRecord
{
    std::size_t rowIndex = 0;
    // The null user (id -1) when the event names none.
    std::shared_ptr<UserReference> triggeringUser;
    std::u16string filterName;
    std::u16string query;
    std::u16string consumerName;
    std::u16string handler;
};

struct WmiExecutionRecord
{
    std::size_t rowIndex = 0;
    std::u16string className;
    std::u16string methodName;
    std::u16string commandLine;
    bool local = false;
    std::u16string clientMachine;
    std::shared_ptr<ProcessReference> clientProcess;
};

struct WinServicesActivityRecord
{
    std::size_t rowIndex = 0;
    std::u16string serviceId;
    std::int32_t serviceType = 0;
    std::int32_t serviceLoadType = 0;
};

struct WinScheduledTaskRecord
{
    std::size_t rowIndex = 0;
    std::u16string taskName;
    std::u16string taskLocation;
    bool enabled = false;
    std::optional<utils::TimePoint> boundary;
    // Of a program action only.
    std::optional<std::u16string> arguments;
    std::optional<std::u16string> workingDirectory;
    // Of a COM handler action only.
    std::optional<std::array<std::uint8_t, 16>> comHandlerId;
};

struct USBMountInterface
{
    std::u16string name;
    std::u16string path;
};

struct USBMountRecord
{
    std::size_t rowIndex = 0;
    std::u16string deviceName;
    std::u16string className;
    // Present together or not at all.
    std::optional<std::uint32_t> vendorId;
    std::optional<std::uint32_t> productId;
    std::optional<std::u16string> bluetoothId;
    std::vector<USBMountInterface> interfaces;
};

}  // namespace eventwriter
