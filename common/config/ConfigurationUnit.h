#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <boost/optional.hpp>
#include <boost/property_tree/ptree_fwd.hpp>

#include "common/config/IConfigurationUnit.h"

class IReporting;

namespace utils
{

namespace config_detail
{
// Section and key names match without regard to (ASCII) case, as in the INI files people edit.
struct KeyLess
{
    bool operator()(const std::string& a, const std::string& b) const noexcept;
};
}  // namespace config_detail

// One source of settings as a tree of sections and keys (UTF-8 text), guarded by a reader/writer lock.
// A Main unit is read-only for the program and follows outside edits; a Policy unit holds overrides that
// the program writes and remembers which keys it changed until they are saved.
class ConfigurationUnit : public IConfigurationUnit
{
public:
    enum class Kind : std::uint8_t
    {
        Main = 0,
        Policy = 1,
    };

    using PropertyTree = boost::property_tree::basic_ptree<std::string, std::string, config_detail::KeyLess>;
    using PendingKeys = std::unordered_set<std::string>;

    ConfigurationUnit(IReporting& reporting, Kind kind);
    ConfigurationUnit(const ConfigurationUnit&) = delete;
    ConfigurationUnit& operator=(const ConfigurationUnit&) = delete;

    Kind kind() const noexcept { return m_kind; }
    static const char* kindName(Kind kind) noexcept;
    IReporting& reporting() const noexcept { return m_reporting; }
    // The sink arrives after the unit when the sink's own settings are read from it.
    void setReporting(IReporting& reporting)
    {
        std::unique_lock lock(m_treeLock);
        m_reporting = std::ref(reporting);
    }

    // Reads the store; on success the result replaces the tree (pending keys stay), else the tree stays.
    bool load();

    // Overrides of a Policy unit; a Main unit refuses. The store is written by synchronize().
    bool setValue(std::string_view path, bool value);
    bool setValue(std::string_view path, std::uint32_t value);
    bool setValue(std::string_view path, std::string_view value);
    bool setValue(std::string_view path, const char* value) { return setValue(path, std::string_view(value)); }

    // Removes every key of that name from the section (and the section when it is left empty).
    bool removeValue(std::string_view section, std::string_view key);

    // The tree as INI text; a tree the writer refuses gives what was written before the refusal.
    std::string toIniText() const;

    // "h:m:s" (hours 0..48) as ticks of 100 ns.
    std::optional<std::int64_t> findTimeOfDay(std::string_view path) const;
    bool hasPath(std::string_view path) const;
    bool hasSectionContaining(std::string_view text) const;

    // The value of the node at a dotted path, when there is a node (its value may be empty).
    std::optional<std::string> findValue(std::string_view path) const;
    // A copy of the subtree at a dotted path.
    std::optional<PropertyTree> findSubtree(std::string_view path) const;
    PropertyTree copyTree() const;
    PendingKeys pendingKeys() const;

    // Replaces the whole content with a tree and saves it; when the save fails the previous content and
    // pending keys are put back. Used to carry a dropped-in policy file into the store.
    bool importTree(const PropertyTree& tree);

    // INI text <-> tree with the INI format's own error texts (thrown as std::runtime_error).
    static PropertyTree parseIni(const std::string& text);
    static std::string writeIni(const PropertyTree& tree);

    // A dotted path as recorded in the pending keys: every byte above 127 becomes '*'.
    static std::string pendingKeyOf(std::string_view path);

protected:
    virtual bool saveConfigImpl(const PropertyTree& tree) = 0;
    virtual boost::optional<PropertyTree> loadConfigImpl() = 0;

    // Applies pending keys onto a freshly loaded tree: a key with a node in the current tree takes its
    // value, a key without one is removed from the loaded tree.
    static void applyPendingKeys(PropertyTree& loaded, const PropertyTree& current, const PendingKeys& keys);

    // Takes the pending keys out, under the exclusive lock held by the caller.
    PendingKeys takePendingKeysLocked();
    void restorePendingKeysLocked(const PendingKeys& keys);

    // Order: m_syncMutex before m_treeLock.
    mutable std::shared_mutex m_treeLock;
    std::mutex m_syncMutex;

private:
    // The tree is held through a deleter compiled with the tree's code (ConfigurationUnitTree.cpp), so that
    // the many files that include this header for the unit's interface need not compile Boost.PropertyTree
    // and its multi-index container; those that work on trees include <boost/property_tree/ptree.hpp>.
    struct TreeDeleter
    {
        void operator()(PropertyTree* tree) const noexcept;
    };
    static PropertyTree* newTree();
    std::unique_ptr<PropertyTree, TreeDeleter> m_treeStorage{newTree()};

protected:
    PropertyTree& m_tree{*m_treeStorage};
    PendingKeys m_pendingKeys;

private:
    bool setText(std::string_view path, std::string text);

    Kind m_kind;
    std::reference_wrapper<IReporting> m_reporting;
};

}  // namespace utils
