#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "events/model/MachineDataEvent.h"
#include "eventwriter/SqlSyncWriter.h"

namespace groups
{
class IGroupsManager;
}  // namespace groups

namespace eventwriter
{
class SqlWriterRetry;
}  // namespace eventwriter

namespace dbc
{
class Connection;
}

namespace eventwriter
{

// Keeps a computer's row and its network interface rows in line with the agent's latest machine data
// report. Unlike the rest of the writer this writes while the events arrive: each visit compares the
// report with what the database held when the writer first looked and writes only what differs. One
// per worker; not thread-safe (the worker's caller serialises).
class MachineDataWriter
{
public:
    // Width, in UTF-16 units, of the stored operating-system name and version texts.
    static constexpr std::size_t kOsDescriptionWidth = 1024;

    // retry and groupsManager are borrowed and must outlive the object; groupsManager may be null.
    MachineDataWriter(const SqlWriterRetry& retry, groups::IGroupsManager* groupsManager, std::int32_t computerId);

    // Writes what the report changes; only in a mode with the module pass (bit 1). Always true.
    // Database errors the retry policy gives up on leave by exception.
    bool visitMachineDataEvent(const events::MachineDataEvent& event, SqlSyncWriter::Mode mode);

    // What the database held for the computer, read at the first call and kept for the writer's life.
    const events::MachineDataEvent& getExistingMachineData();

    // "10.1.2.3" of an address whose first octet is the lowest-order byte (the agents' form), and back;
    // nullopt for a text that is no dotted IPv4 address.
    static std::string ipv4Text(std::uint32_t address);
    static std::optional<std::uint32_t> parseIpv4(const std::string& text);
    // The standard IPv6 text form ("fe80::1"), and back.
    static std::string ipv6Text(const std::array<std::uint8_t, 16>& address);
    static std::optional<std::array<std::uint8_t, 16>> parseIpv6(const std::string& text);
    // The text as stored: cut to kOsDescriptionWidth UTF-16 units without splitting a surrogate pair.
    static std::string storedOsText(const std::string& text);

private:
    void updateOsData(dbc::Connection& connection, const events::MachineInfo& info, const std::string& name,
                      const std::string& version);
    void mergeInterfaces(dbc::Connection& connection, const events::MachineInfo& info);

    const SqlWriterRetry& retry;
    groups::IGroupsManager* groupsManager;
    std::int32_t computerId;
    std::optional<events::MachineDataEvent> existingMachineData;
};

}  // namespace eventwriter
