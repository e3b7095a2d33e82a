/*
 * Turns comma-separated group names into checksums and compares groups by those values. Loading
 * replaces the previous list, and both loading and lookup go through eachName and groupValue, so
 * the two sides must keep splitting and hashing alike. Names are neither trimmed nor case-folded.
 */
#include "modules/updater/GroupList.h"

#include <algorithm>

#include "corelib/runtime/Checksums.h"
#include "modules/updater/UpdaterEngineOptions.h"
#include "platform/modules/ModuleText.h"

namespace updater
{
namespace
{
constexpr std::size_t kGroupAnswerUnits = 512;

std::uint32_t groupValue(std::u16string_view name)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(name.size() * 2);
    for (const char16_t unit : name)
    {
        // The low byte goes first whatever the machine's byte order, so the checksum does not
        // depend on it.
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return corelib::crc32Update(bytes.data(), bytes.size(), 0);
}

// For "a,,b" it visits "a" and "b": the empty piece fails the test, and the last start of 5 lies
// past the size of 4 and ends the loop.
template <typename Visit>
void eachName(std::u16string_view names, Visit visit)
{
    std::size_t start = 0;
    while (start <= names.size())
    {
        const std::size_t comma = std::min(names.find(u',', start), names.size());
        if (comma > start)
            visit(names.substr(start, comma - start));
        start = comma + 1;
    }
}
}  // namespace

void GroupList::load(std::u16string_view names)
{
    m_values.clear();
    eachName(names, [this](std::u16string_view name) {
        const std::uint32_t value = groupValue(name);
        if (value != 0xFFFFFFFFu && std::find(m_values.begin(), m_values.end(), value) == m_values.end())
            m_values.push_back(value);
    });
}

void GroupList::loadFromHost(const UpdaterEngineOptions& options)
{
    // Zeroed, so that without a callback an empty list is loaded.
    char16_t buffer[kGroupAnswerUnits] = {};
    if (options.callback != nullptr)
        options.callback(message::kUpdateGroups, buffer, options.userData);
    buffer[kGroupAnswerUnits - 1] = 0;
    load(buffer);
}

bool GroupList::hasGroup(std::string_view groups) const
{
    bool found = false;
    eachName(korvan_modules_framework::utf8ToUtf16(groups), [&](std::u16string_view name) {
        found = found || std::find(m_values.begin(), m_values.end(), groupValue(name)) != m_values.end();
    });
    return found;
}

}  // namespace updater
