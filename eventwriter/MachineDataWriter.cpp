#include "eventwriter/MachineDataWriter.h"

#include <arpa/inet.h>

#include <cstring>
#include <map>
#include <set>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/utils/MacAddressText.h"
#include "common/utils/TextConversion.h"
#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/access/DataAccessTime.h"
#include "db/groups/IGroupsManager.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "eventwriter/SqlValueRenderer.h"
#include "eventwriter/SqlWriterError.h"
#include "eventwriter/SqlWriterRetry.h"

using events::MachineDataEvent;
using events::MachineInfo;
using events::NetworkInterfaceInfo;

namespace eventwriter
{

namespace
{

using MachineDataWriterIpv4Set = std::set<std::pair<std::uint32_t, std::uint32_t>>;
using MachineDataWriterIpv6Set = std::set<std::array<std::uint8_t, 16>>;

// One interface as the database holds it.
struct MachineDataWriterStoredInterface
{
    std::uint32_t id = 0;
    MachineDataWriterIpv4Set ipv4;
    MachineDataWriterIpv6Set ipv6;
};

std::shared_ptr<dbc::PreparedStatement> machineDataWriterPrepare(dbc::Connection& connection,
                                                                 const SqlWriterRetry& retry, ESqlStatement id)
{
    return connection.prepareCachedStatement(retry.statements().getStatement(id));
}

}  // namespace

MachineDataWriter::MachineDataWriter(const SqlWriterRetry& retry, groups::IGroupsManager* groupsManager,
                                     std::int32_t computerId)
    : retry(retry), groupsManager(groupsManager), computerId(computerId)
{
}

std::string MachineDataWriter::ipv4Text(std::uint32_t address)
{
    return fmt::format("{}.{}.{}.{}", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
                       (address >> 24) & 0xFF);
}

std::optional<std::uint32_t> MachineDataWriter::parseIpv4(const std::string& text)
{
    unsigned char bytes[4];
    if (inet_pton(AF_INET, text.c_str(), bytes) != 1)
        return std::nullopt;
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

std::string MachineDataWriter::ipv6Text(const std::array<std::uint8_t, 16>& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET6, address.data(), text, sizeof(text)) == nullptr)
        return {};
    return text;
}

std::optional<std::array<std::uint8_t, 16>> MachineDataWriter::parseIpv6(const std::string& text)
{
    std::array<std::uint8_t, 16> bytes{};
    if (inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1)
        return std::nullopt;
    return bytes;
}

std::string MachineDataWriter::storedOsText(const std::string& text)
{
    const std::u16string wide = utils::toWideReplacing(text);
    return utils::toUtf8(sql_values::truncatedKeepingPairs(wide, kOsDescriptionWidth));
}

const MachineDataEvent& MachineDataWriter::getExistingMachineData()
{
    if (existingMachineData)
        return *existingMachineData;

    retry.retrySqlCall(
        [&](dbc::Connection* connection) {
            // Each attempt starts from nothing stored, so that a failed read leaves nothing half-taken.
            existingMachineData.emplace(utils::TimePoint{});
            auto prepared =
                machineDataWriterPrepare(*connection, retry, dbc::sqlStatement<"GET_CLIENT_MACHINE_DATA">());
            prepared->setInt32(0, computerId);
            auto rows = prepared->executeQuery();
            if (!rows || !rows->next())
                return;
            auto number = [&](std::uint32_t column) -> std::uint32_t {
                return rows->isNull(column) ? 0 : rows->getUInt32(column);
            };
            auto text = [&](std::uint32_t column) {
                return rows->isNull(column) ? std::string() : rows->getString(column);
            };
            // A computer row that never had a report has no family: it has no OS data to compare with.
            if (!rows->isNull(0))
            {
                MachineInfo info;
                info.osFamily = number(0);
                info.osArchitecture = number(1);
                info.isServer = !rows->isNull(2) && rows->getBool(2);
                info.osName = text(3);
                info.osVersion = text(4);
                existingMachineData->machineInfo = std::move(info);
            }
            existingMachineData->endpointVersion = {static_cast<std::uint16_t>(number(5)),
                                                    static_cast<std::uint16_t>(number(6)),
                                                    static_cast<std::uint16_t>(number(7)), 0};
            existingMachineData->hipsVersionUser = number(8);
            existingMachineData->hipsVersionKernel = number(9);
            existingMachineData->scannerVersion = number(10);
        },
        [&] {
            // Nothing half-read may pass for the stored state: the next call reads again.
            existingMachineData.reset();
        });
    return *existingMachineData;
}

bool MachineDataWriter::visitMachineDataEvent(const MachineDataEvent& event, SqlSyncWriter::Mode mode)
{
    if ((mode & SqlSyncWriter::ModulePass) == 0)
        return true;

    const MachineDataEvent& stored = getExistingMachineData();

    if (event.machineInfo)
    {
        const MachineInfo& info = *event.machineInfo;
        const std::string name = storedOsText(info.osName);
        const std::string version = storedOsText(info.osVersion);
        retry.retrySqlTransaction([&](dbc::Connection* connection) {
            updateOsData(*connection, info, name, version);
            mergeInterfaces(*connection, info);
        });
    }

    const auto& endpoint = event.endpointVersion;
    if (endpoint[0] != 0 && (endpoint[0] != stored.endpointVersion[0] || endpoint[1] != stored.endpointVersion[1] ||
                             endpoint[2] != stored.endpointVersion[2]))
    {
        retry.retrySqlCall([&](dbc::Connection* connection) {
            auto prepared =
                machineDataWriterPrepare(*connection, retry, dbc::sqlStatement<"UPDATE_CLIENT_PLUGIN_VERSION">());
            prepared->setUInt32(0, endpoint[0]);
            prepared->setUInt32(1, endpoint[1]);
            prepared->setUInt32(2, endpoint[2]);
            prepared->setInt32(3, computerId);
            prepared->executeUpdate();
        });
    }

    if (event.hipsVersionUser != 0 &&
        (event.hipsVersionUser != stored.hipsVersionUser || event.hipsVersionKernel != stored.hipsVersionKernel))
    {
        retry.retrySqlCall([&](dbc::Connection* connection) {
            auto prepared =
                machineDataWriterPrepare(*connection, retry, dbc::sqlStatement<"UPDATE_CLIENT_HIPS_VERSION">());
            prepared->setUInt32(0, event.hipsVersionUser);
            prepared->setUInt32(1, event.hipsVersionKernel);
            // A time before 1970 has no column value.
            if (const auto firstSeen = da::toUtcTm(event.hipsFirstSeen))
                prepared->setDateTime(2, *firstSeen, dbc::DateTimeKind_DateTime);
            else
                prepared->setNull(2);
            prepared->setInt32(3, computerId);
            prepared->executeUpdate();
        });
    }

    if (event.scannerVersion != 0 && event.scannerVersion != stored.scannerVersion)
    {
        retry.retrySqlCall([&](dbc::Connection* connection) {
            auto prepared =
                machineDataWriterPrepare(*connection, retry, dbc::sqlStatement<"UPDATE_CLIENT_SCANNER_VERSION">());
            prepared->setUInt32(0, event.scannerVersion);
            prepared->setInt32(1, computerId);
            prepared->executeUpdate();
        });
    }

    if (event.machineInfo && groupsManager != nullptr)
    {
        const MachineInfo& info = *event.machineInfo;
        da::GroupMachineInfo data;
        data.first =
            info.reserved1 ? std::optional<std::int32_t>(static_cast<std::int32_t>(*info.reserved1)) : std::nullopt;
        data.second =
            info.reserved2 ? std::optional<std::int32_t>(static_cast<std::int32_t>(*info.reserved2)) : std::nullopt;
        data.third =
            info.reserved3 ? std::optional<std::int32_t>(static_cast<std::int32_t>(*info.reserved3)) : std::nullopt;
        data.osVersion = info.osName;
        data.osFamily = static_cast<std::int32_t>(info.osFamily);
        data.osArchitecture = static_cast<std::int32_t>(info.osArchitecture);
        data.supportsNetworkIsolation = info.isServer;
        groupsManager->setMachineData(computerId, data);
    }
    return true;
}

void MachineDataWriter::updateOsData(dbc::Connection& connection, const MachineInfo& info, const std::string& name,
                                     const std::string& version)
{
    const MachineDataEvent& stored = getExistingMachineData();
    if (stored.machineInfo && stored.machineInfo->osFamily == info.osFamily &&
        stored.machineInfo->osArchitecture == info.osArchitecture && stored.machineInfo->isServer == info.isServer &&
        stored.machineInfo->osName == name && stored.machineInfo->osVersion == version)
        return;

    auto textId = [&](const std::string& text) -> std::int32_t {
        auto prepared =
            machineDataWriterPrepare(connection, retry, dbc::sqlStatement<"INSERT_AND_GET_OS_DESCRIPTION_ID">());
        prepared->setString(0, text);
        prepared->setInt32(1, 0);
        auto rows = prepared->executeProcedure();
        if (!rows || !rows->next() || rows->isNull(0))
            eventwriter::throwSqlWriterError("SqlWriter error: the operating system text got no id");
        return rows->getInt32(0);
    };
    const std::int32_t nameId = textId(name);
    const std::int32_t versionId = textId(version);

    auto prepared = machineDataWriterPrepare(connection, retry, dbc::sqlStatement<"UPDATE_CLIENT_MACHINE_DATA">());
    prepared->setUInt32(0, info.osFamily);
    prepared->setUInt32(1, info.osArchitecture);
    prepared->setBool(2, info.isServer);
    prepared->setInt32(3, nameId);
    prepared->setInt32(4, versionId);
    prepared->setInt32(5, computerId);
    prepared->executeUpdate();
}

void MachineDataWriter::mergeInterfaces(dbc::Connection& connection, const MachineInfo& info)
{
    std::map<std::uint64_t, MachineDataWriterStoredInterface> stored;
    {
        auto prepared =
            machineDataWriterPrepare(connection, retry, dbc::sqlStatement<"GET_IPV4_INTERFACES_BY_CLIENT">());
        prepared->setInt32(0, computerId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            auto& entry = stored[rows->getUInt64(1)];
            entry.id = rows->getUInt32(0);
            if (rows->isNull(2))
                continue;
            // A text that does not parse is left out; the merge then writes the interface's addresses anew.
            const auto address = parseIpv4(rows->getString(2));
            const auto mask = rows->isNull(3) ? std::nullopt : parseIpv4(rows->getString(3));
            if (address && mask)
                entry.ipv4.emplace(*address, *mask);
        }
    }
    {
        auto prepared =
            machineDataWriterPrepare(connection, retry, dbc::sqlStatement<"GET_IPV6_INTERFACES_BY_CLIENT">());
        prepared->setInt32(0, computerId);
        auto rows = prepared->executeQuery();
        while (rows && rows->next())
        {
            auto& entry = stored[rows->getUInt64(1)];
            entry.id = rows->getUInt32(0);
            if (rows->isNull(2))
                continue;
            if (const auto address = parseIpv6(rows->getString(2)))
                entry.ipv6.insert(*address);
        }
    }

    auto deleteIpv4 = machineDataWriterPrepare(connection, retry, dbc::sqlStatement<"DELETE_IPV4_ADDRESSES">());
    auto deleteIpv6 = machineDataWriterPrepare(connection, retry, dbc::sqlStatement<"DELETE_IPV6_ADDRESSES">());
    auto deleteAddresses = [&](dbc::PreparedStatement& statement, std::uint32_t interfaceId) {
        statement.setUInt32(0, interfaceId);
        statement.executeUpdate();
    };
    auto insertIpv4 = [&](const NetworkInterfaceInfo& item, std::uint32_t interfaceId) {
        if (item.ipv4Addresses.empty())
            return;
        auto prepared = machineDataWriterPrepare(connection, retry, dbc::sqlStatement<"INSERT_IPV4_ADDRESS">());
        for (const auto& [address, mask] : item.ipv4Addresses)
        {
            prepared->setString(0, ipv4Text(address));
            prepared->setString(1, ipv4Text(mask));
            prepared->setUInt32(2, interfaceId);
            prepared->executeUpdate();
        }
    };
    auto insertIpv6 = [&](const NetworkInterfaceInfo& item, std::uint32_t interfaceId) {
        if (item.ipv6Addresses.empty())
            return;
        auto prepared = machineDataWriterPrepare(connection, retry, dbc::sqlStatement<"INSERT_IPV6_ADDRESS">());
        for (const auto& address : item.ipv6Addresses)
        {
            prepared->setString(0, ipv6Text(address));
            prepared->setUInt32(1, interfaceId);
            prepared->executeUpdate();
        }
    };

    std::unordered_set<std::uint64_t> handled;
    for (const NetworkInterfaceInfo& item : info.interfaces)
    {
        const std::uint64_t mac = item.macAddress.value;
        if (handled.count(mac) != 0)
        {
            retry.reporting().debug("Duplicated interface found for MAC-address: {}",
                                    utils::formatMacAddress(item.macAddress));
            continue;
        }
        auto found = stored.find(mac);
        if (found == stored.end())
        {
            auto prepared = machineDataWriterPrepare(connection, retry, dbc::sqlStatement<"INSERT_INTERFACE">());
            prepared->setInt32(0, computerId);
            prepared->setUInt64(1, mac);
            prepared->setBool(2, item.macAddress.isEui64);
            prepared->executeUpdate();
            std::uint32_t interfaceId = 0;
            if (!connection.lastInsertId32(interfaceId))
                eventwriter::throwSqlWriterError("SqlWriter error: the new network interface got no id");
            insertIpv4(item, interfaceId);
            insertIpv6(item, interfaceId);
        }
        else
        {
            const std::uint32_t interfaceId = found->second.id;
            const MachineDataWriterIpv4Set ipv4(item.ipv4Addresses.begin(), item.ipv4Addresses.end());
            const MachineDataWriterIpv6Set ipv6(item.ipv6Addresses.begin(), item.ipv6Addresses.end());
            if (ipv4 != found->second.ipv4)
            {
                deleteAddresses(*deleteIpv4, interfaceId);
                insertIpv4(item, interfaceId);
            }
            if (ipv6 != found->second.ipv6)
            {
                deleteAddresses(*deleteIpv6, interfaceId);
                insertIpv6(item, interfaceId);
            }
            stored.erase(found);
        }
        handled.insert(mac);
    }

    // Interfaces the agent no longer reports go with all their addresses.
    for (const auto& [mac, entry] : stored)
    {
        auto prepared = machineDataWriterPrepare(connection, retry, dbc::sqlStatement<"DELETE_INTERFACE">());
        prepared->setUInt32(0, entry.id);
        prepared->executeUpdate();
        deleteAddresses(*deleteIpv4, entry.id);
        deleteAddresses(*deleteIpv6, entry.id);
    }
}

}  // namespace eventwriter
