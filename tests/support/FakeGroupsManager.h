/*
 * Serves group nodes and machine data from two public maps that a test fills directly. Lookups by
 * id read those maps and setMachineData writes one of them, so a later getMachineData sees the new
 * value. The other operations are inert: they return null, empty, zero or false and leave both
 * maps as they were.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "db/groups/IGroupsManager.h"

namespace vqtest
{

// A groups model that finds the nodes it was given by id and keeps the machine data written to it;
// everything else finds nothing and changes nothing.
class FakeGroupsManager : public groups::IGroupsManager
{
public:
    groups::INodePtr findById(int id) override
    {
        const auto found = nodes.find(id);
        // The map key alone decides the match; the node's own getId() is not compared with it, so
        // a test must keep the two equal.
        return found == nodes.end() ? nullptr : found->second;
    }
    std::optional<da::GroupMachineInfo> getMachineData(int machineId) override
    {
        const auto found = machineData.find(machineId);
        // Returns a copy, so changes reach the map only through setMachineData. The explicit
        // std::optional gives both branches a common type.
        return found == machineData.end() ? std::nullopt : std::optional(found->second);
    }
    // Inserts or overwrites, and accepts an id that has no entry in nodes.
    void setMachineData(int machineId, const da::GroupMachineInfo& data) override { machineData[machineId] = data; }

    // Virtual, so a derived fake can supply a tree; here there is none.
    groups::INodePtr getRoot() override { return nullptr; }
    groups::INodePtr findByUuid(const boost::uuids::uuid&) override { return nullptr; }
    std::vector<groups::INodePtr> findNodesByName(const std::u16string&) override { return {}; }
    std::vector<groups::INodePtr> getOrCreateMachinesByName(const std::u16string&) override { return {}; }
    std::optional<std::set<std::u16string>> getMachineTags(int) override { return std::nullopt; }
    void merge(groups::IGroupsManager&, bool) override {}
    // Stays 0 even after setMachineData, so a caller comparing tags sees no change.
    std::uint64_t getVersionTag() override { return 0; }
    void verifyAgainstDatabase() override {}
    groups::INodePtr getOrCreateMachine(const da::NodeInfo&, da::EClientConnectionInfo) override { return nullptr; }
    void storeNewNode(da::GroupInfo&, da::EClientConnectionInfo) override {}
    void setParent(const groups::INodePtr&, const groups::INodePtr&) override {}
    groups::INodePtr setKey(const groups::INodePtr&, const da::NodeInfo&) override { return nullptr; }
    void setLocationType(const groups::INodePtr&, int) override {}
    void setTenantUuid(const groups::INodePtr&, const da::NodeUuid&) override {}
    // The node remains in the map and findById still returns it.
    void removeNode(const groups::INodePtr&) override {}
    bool isRemovableMachine(const groups::INodePtr&) override { return false; }
    void markRemoved(const groups::INodePtr&) override {}
    void flushRemoved() override {}

    std::map<int, groups::INodePtr> nodes;
    std::map<int, da::GroupMachineInfo> machineData;
};

}  // namespace vqtest
