#pragma once

#include <functional>
#include <memory_resource>
#include <optional>
#include <utility>

#include <boost/multi_index/hashed_index.hpp>
#include <boost/multi_index/member.hpp>
#include <boost/multi_index/tag.hpp>
#include <boost/multi_index_container.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"

namespace eventwriter
{

// The modules of a batch by their hashes, one entry per module whether it is known by its SHA-1, its
// SHA-256 or both. Two hashed unique indexes: one keyed by the entry's SHA-256 (its SHA-1 when it has
// none), one by its SHA-1 (its SHA-256 when it has none); so no two entries share a SHA-1 and no two
// share a SHA-256. Data is what the batch keeps per module (the module reference, a reputation answer).
template <typename Data>
class ModuleHashIndex
{
public:
    struct Entry
    {
        utils::UniqueModuleIdentifier key;
        Data data;
    };

    explicit ModuleHashIndex(std::pmr::memory_resource* resource = std::pmr::get_default_resource())
        : m_entries(typename Container::ctor_args_list(), Allocator(resource))
    {
    }

    // The entry of the module, or nullptr. When the key's SHA-1 and its SHA-256 lead to two different
    // entries, the one found by the SHA-256 is erased and the other kept; when the key carries both
    // hashes, the entry found takes the whole key, so that either hash finds it from then on.
    Entry* findReconciled(const utils::UniqueModuleIdentifier& key)
    {
        auto& bySha256 = m_entries.template get<Sha256Preferred>();
        auto& bySha1 = m_entries.template get<Sha1Preferred>();

        auto sha256Match = bySha256.end();
        if (key.sha256)
            sha256Match = bySha256.find(utils::UniqueModuleIdentifier(std::nullopt, key.sha256));
        auto sha1Match = bySha1.end();
        if (key.sha1)
            sha1Match = bySha1.find(utils::UniqueModuleIdentifier(key.sha1, std::nullopt));

        if (sha1Match != bySha1.end())
        {
            if (sha256Match != bySha256.end() && &*sha256Match != &*sha1Match)
                bySha256.erase(sha256Match);
            return complete(bySha1, sha1Match, key);
        }
        if (sha256Match != bySha256.end())
            return complete(bySha256, sha256Match, key);
        return nullptr;
    }

    // Adds an entry; refused (false) when an entry already holds the key's SHA-1 or SHA-256.
    bool insert(const utils::UniqueModuleIdentifier& key, Data data)
    {
        return m_entries.insert(Entry{key, std::move(data)}).second;
    }

    // Overwrites the data of the module's entry, found as findReconciled finds it (by either hash of the
    // key, reconciling two entries of one module), else adds an entry. The key of a found entry is kept
    // (completed when the key carries both hashes).
    void upsert(const utils::UniqueModuleIdentifier& key, Data data)
    {
        if (Entry* found = findReconciled(key))
        {
            // Only the data changes: the keys, and so the indexes, stay as they are.
            found->data = std::move(data);
            return;
        }
        m_entries.insert(Entry{key, std::move(data)});
    }

    void erase(const Entry* entry)
    {
        if (entry == nullptr)
            return;
        auto& bySha1 = m_entries.template get<Sha1Preferred>();
        bySha1.erase(bySha1.iterator_to(*entry));
    }

    bool empty() const noexcept { return m_entries.empty(); }
    std::size_t size() const noexcept { return m_entries.size(); }
    void clear() noexcept { m_entries.clear(); }

    // Every entry, in no particular order.
    template <typename Visit>
    void forEach(Visit&& visit) const
    {
        for (const Entry& entry : m_entries.template get<Sha1Preferred>())
            visit(entry);
    }

private:
    struct Sha256Preferred
    {
    };
    struct Sha1Preferred
    {
    };

    struct Sha256PreferredKey
    {
        using result_type = utils::UniqueModuleIdentifier;
        result_type operator()(const Entry& entry) const
        {
            if (entry.key.sha256)
                return utils::UniqueModuleIdentifier(std::nullopt, entry.key.sha256);
            return utils::UniqueModuleIdentifier(entry.key.sha1, std::nullopt);
        }
    };
    struct Sha1PreferredKey
    {
        using result_type = utils::UniqueModuleIdentifier;
        result_type operator()(const Entry& entry) const
        {
            if (entry.key.sha1)
                return utils::UniqueModuleIdentifier(entry.key.sha1, std::nullopt);
            return utils::UniqueModuleIdentifier(std::nullopt, entry.key.sha256);
        }
    };

    using Allocator = std::pmr::polymorphic_allocator<Entry>;
    using Container = boost::multi_index_container<
        Entry,
        boost::multi_index::indexed_by<
            boost::multi_index::hashed_unique<boost::multi_index::tag<Sha256Preferred>, Sha256PreferredKey,
                                              std::hash<utils::UniqueModuleIdentifier>>,
            boost::multi_index::hashed_unique<boost::multi_index::tag<Sha1Preferred>, Sha1PreferredKey,
                                              std::hash<utils::UniqueModuleIdentifier>>>,
        Allocator>;

    template <typename Index, typename Iterator>
    Entry* complete(Index& index, Iterator found, const utils::UniqueModuleIdentifier& key)
    {
        if (key.sha1 && key.sha256 && !(found->key == key))
        {
            const utils::UniqueModuleIdentifier previous = found->key;
            // Cannot collide once the other entry is gone; should it, the old key comes back.
            index.modify(
                found, [&](Entry& entry) { entry.key = key; }, [&](Entry& entry) { entry.key = previous; });
        }
        return const_cast<Entry*>(&*found);
    }

    Container m_entries;
};

}  // namespace eventwriter
