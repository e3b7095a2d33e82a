#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

namespace eventwriter
{

// Ids of the most used file names and directory names, so that event rows can carry the id instead of
// the name. Read by every writer thread at once; never touches the database on a lookup. Callers cut
// names to the column widths (file 260, directory 330 UTF-16 units) before they ask.
class IFileDirCache
{
public:
    // What the cache held at one moment, for the many lookups of one batch: it answers without the lock a
    // single lookup takes (which every writer thread would take for each of its rows), and goes on
    // answering the same while an update replaces the cache's content.
    class Names
    {
    public:
        virtual ~Names() = default;
        virtual std::optional<std::int64_t> findFileId(std::u16string_view name) const = 0;
        virtual std::optional<std::int64_t> findDirectoryId(std::u16string_view name) const = 0;
    };

    virtual ~IFileDirCache() = default;
    virtual std::optional<std::int64_t> findFileId(std::u16string_view name) const = 0;
    virtual std::optional<std::int64_t> findDirectoryId(std::u16string_view name) const = 0;
    // The content now. Without a content of its own to hand out, a cache answers through its lookups
    // (and must outlive what it returns).
    virtual std::shared_ptr<const Names> names() const
    {
        class Forwarding : public Names
        {
        public:
            explicit Forwarding(const IFileDirCache& cache) : m_cache(cache) {}
            std::optional<std::int64_t> findFileId(std::u16string_view name) const override
            {
                return m_cache.findFileId(name);
            }
            std::optional<std::int64_t> findDirectoryId(std::u16string_view name) const override
            {
                return m_cache.findDirectoryId(name);
            }

        private:
            const IFileDirCache& m_cache;
        };
        return std::make_shared<Forwarding>(*this);
    }
};

}  // namespace eventwriter
