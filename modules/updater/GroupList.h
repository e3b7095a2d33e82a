#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace updater
{
struct UpdaterEngineOptions;

// The update groups the host names, kept as the CRC-32 of each name's UTF-16 bytes.
class GroupList
{
public:
    // From a comma-separated list of names; empty names and repeats add nothing.
    void load(std::u16string_view names);
    // Asks the host (message 19) for its list.
    void loadFromHost(const UpdaterEngineOptions& options);
    // Whether any name of a comma-separated list is one of the host's.
    bool hasGroup(std::string_view groups) const;

    std::size_t size() const noexcept { return m_values.size(); }

private:
    std::vector<std::uint32_t> m_values;
};

}  // namespace updater
