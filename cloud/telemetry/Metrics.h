/*
 * Keeps one element per key in a hash map and offers it through the common metric interface.
 * Merging works key by key, and the element functions do the work on each element. Text keys
 * become member names in serialize and fromJson, while the upload form writes a separate text for
 * each key. Branches on the key type are settled at compile time, because a module identifier is
 * written as hashes and not as a name.
 */
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "cloud/telemetry/ElementCodec.h"
#include "cloud/telemetry/MetricCrtpBase.h"
#include "cloud/telemetry/MetricTypeTag.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/json/JsonObject.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/HexText.h"

namespace telemetry
{

// A metric of one element per key.
template <typename K, typename E>
class Metrics : public MetricCrtpBase<Metrics<K, E>>
{
public:
    using Key = K;
    using Element = E;
    using Map = std::unordered_map<K, E>;

    Metrics() = default;
    explicit Metrics(Map entries) : m_entries(std::move(entries)) {}
    Metrics(K key, E element) { m_entries.emplace(std::move(key), std::move(element)); }

    Map& entries() noexcept { return m_entries; }
    const Map& entries() const noexcept { return m_entries; }

    void mergeFrom(const Metrics& other)
    {
        for (const auto& [key, element] : other.m_entries)
        {
            // A key that is new here is copied over as it is, and a known key has its two elements
            // merged. With counters, {a: 2} merged with {a: 3, b: 1} gives a the merge of 2 and 3,
            // and b the value 1.
            auto found = m_entries.find(key);
            if (found == m_entries.end())
                m_entries.emplace(key, element);
            else
                element::merge(found->second, element);
        }
    }

    const char* typeName() const override { return MetricTypeTag<Metrics>::name; }

    void serialize(utils::ISerializer& serializer) const override
    {
        if constexpr (std::is_same_v<K, std::string>)
        {
            serializer.beginObject();
            for (const auto& [key, element] : m_entries)
            {
                serializer.writeName(key);
                element::serialize(serializer, element);
            }
            serializer.endObject();
        }
    }

    // Each member that fits the element is stored under its name; the others are skipped.
    bool fromJson(const utils::JsonValuePtr& value) override
    {
        if constexpr (std::is_same_v<K, std::string>)
        {
            if (!value || !value->isObject())
                return false;
            // Becomes true with the first member stored, so an empty object, or one in which no
            // member fits, gives false.
            bool stored = false;
            for (const auto& [name, member] : value->asObject().members())
            {
                // The try block sits inside the loop so that a member that throws JsonParserError,
                // such as a duration with a non-text unit, loses only itself and the remaining
                // members are still read.
                try
                {
                    // A new element for each member: one that is only partly read before a failure
                    // is dropped here and does not reach the map.
                    E element{};
                    if (!element::read(member, element))
                        continue;
                    m_entries.insert_or_assign(name, std::move(element));
                    stored = true;
                }
                catch (const utils::JsonParserError&)
                {
                }
            }
            return stored;
        }
        else
        {
            // Metrics keyed by module are not read from JSON, and the entries stay as they were.
            return false;
        }
    }

    std::vector<std::string> toJsonEntries(std::string_view name) const override
    {
        std::vector<std::string> texts;
        texts.reserve(m_entries.size());
        // The map has no defined order, so the order of the texts must not be relied on.
        for (const auto& [key, element] : m_entries)
        {
            // This check is left out for text keys, which also have empty(): an entry under an
            // empty text is still reported.
            if constexpr (!std::is_same_v<K, std::string>)
            {
                // A module known by neither hash cannot be told apart from any other: nothing to report.
                if (key.empty())
                    continue;
            }
            // With the name N and the key k the text has the shape {"N": {"id": "k", "value":
            // ...}}, so each text carries the metric name and can stand alone.
            utils::JsonSerializer writer(false);
            writer.beginObject();
            writer.writeName(name);
            writer.beginObject();
            if constexpr (std::is_same_v<K, std::string>)
            {
                writer.writeName("id");
                writer.writeString(key);
            }
            else
            {
                // Either hash may be missing, and only those present are written. The skip above
                // has already dropped keys that have neither.
                if (key.sha1)
                {
                    writer.writeName("sha1");
                    writer.writeString(utils::toHexString(key.sha1->data(), key.sha1->size(), false));
                }
                if (key.sha256)
                {
                    writer.writeName("sha256");
                    writer.writeString(utils::toHexString(key.sha256->data(), key.sha256->size(), false));
                }
            }
            writer.writeName("value");
            element::render(writer, element);
            writer.endObject();
            writer.endObject();
            texts.push_back(writer.takeText());
        }
        return texts;
    }

private:
    Map m_entries;
};

}  // namespace telemetry
