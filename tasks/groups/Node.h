#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "db/groups/INode.h"

namespace groups
{

// A group or computer of the groups tree. Every field is read and written under the node's own lock, and
// no operation holds it while locking another node. Only the groups cache links, re-keys and re-types nodes.
class Node : public INode, public std::enable_shared_from_this<INode>
{
public:
    Node(const da::NodeInfo& key, bool isGroup, int id, int locationType, const da::NodeUuid& tenantUuid);
    ~Node() override;

    const utils::MachineKey& name() const override;

    da::NodeInfo getKey() const override;
    int getId() const override;
    INodePtr getParent() const override;
    NodeChildren getChildren() const override;
    int getLocationType() const override;
    void removeChild(const INodePtr& child) override;
    INodePtr getCompanyGroup() const override;
    da::NodeUuid getTenantUuid() const override;
    bool isGroup() const override;
    bool isCompanyLocation() const override;
    std::uint64_t getKeyHash() const override;

    // Unlinks this node from its current parent (when it is still alive) and stores the new one; the new
    // parent's children are the caller's to update.
    void setParent(const INodePtr& parent);
    // Nothing changes when a child with the same key hash is there already.
    void addChild(const INodePtr& child);
    // Files a child that was re-keyed under its new key hash (unless another child holds that hash).
    void rekeyChild(const INodePtr& child);
    void setKey(const da::NodeInfo& key);
    void setLocationType(int locationType);
    void setTenantUuid(const da::NodeUuid& tenantUuid);

    static bool isCompanyLocationType(int locationType) noexcept;

private:
    // Erases the entries that refer to this very object, whatever hash they are filed under.
    void eraseChild(const INode* child);

    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<const da::NodeInfo>> m_keys;  // the current key is the last
    bool m_isGroup;
    std::weak_ptr<INode> m_parent;
    NodeChildren m_children;
    int m_id;
    int m_locationType;
    da::NodeUuid m_tenantUuid;
};

}  // namespace groups
