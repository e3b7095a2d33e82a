#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <boost/functional/hash.hpp>

#include "tasks/groups/IGroupsCache.h"

namespace groups
{

// One computer-groups tree's nodes with indexes by name, UUID, id and tenant. The lock order is the cache,
// then one node at a time.
class GroupsCache : public IGroupsCache
{
public:
    GroupsCache();
    ~GroupsCache() override;

    groups::INodePtr findByKey(const da::NodeInfo& key) const override;
    groups::INodePtr findByUuid(const boost::uuids::uuid& uuid) const override;
    groups::INodePtr findById(int id) const override;
    std::vector<groups::INodePtr> findAllByName(const std::u16string& name) const override;
    groups::INodePtr findCompanyGroupByTenant(const da::NodeUuid& tenant) const override;

    groups::INodePtr addNode(const da::NodeInfo& key, bool isGroup, int id, int locationType,
                             const da::NodeUuid& tenant) override;
    void removeNode(const groups::INodePtr& node) override;
    void setParent(const groups::INodePtr& parent, const groups::INodePtr& node) override;
    groups::INodePtr setKey(const groups::INodePtr& node, const da::NodeInfo& key) override;
    void setLocationType(const groups::INodePtr& node, int locationType) override;
    void setTenantUuid(const groups::INodePtr& node, const da::NodeUuid& tenant) override;
    bool hasNodeWithUuidNamed(const std::u16string& name) const override;
    bool isReady() const override;
    bool removeNodesNotIn(const std::set<int>& ids) override;

private:
    // Case-insensitive order of names, unit by unit as the C library folds wide characters.
    struct NameLess
    {
        bool operator()(const std::u16string& a, const std::u16string& b) const;
    };

    groups::INodePtr indexLocked(const groups::INodePtr& node);
    void forgetUuidNodeName(const std::u16string& name);
    void unindex(const groups::INodePtr& node);
    void registerCompanyLocked(const groups::INodePtr& node);

    mutable std::mutex m_lock;
    std::multimap<std::u16string, groups::INodePtr, NameLess> m_byName;
    std::unordered_map<boost::uuids::uuid, groups::INodePtr, boost::hash<boost::uuids::uuid>> m_byUuid;
    std::unordered_map<int, groups::INodePtr> m_byId;
    std::unordered_map<da::NodeUuid, groups::INodePtr> m_companyByTenant;
    // The names of the nodes filed in m_byUuid, spelled exactly, with how many of them carry each: a new
    // computer's registration asks whether its name is taken, and a scan of every node would grow with the
    // number of computers known.
    std::unordered_map<std::u16string, std::size_t> m_uuidNodeNames;
};

// A new, empty cache that the caller owns.
std::unique_ptr<IGroupsCache> makeGroupsCache();

}  // namespace groups
