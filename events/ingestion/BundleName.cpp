/*
 * Builds a bundle's storage path from a computer and a time, and reads the computer back out of
 * such a path. The name goes through bundlePathLevel first, so it fills one level at most and the
 * reader can split at '/'. Replaced characters are not restored on reading.
 */
#include "events/ingestion/BundleName.h"

#include <time.h>

#include <vector>

#include <fmt/format.h>

#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"

namespace events
{

std::u16string bundlePathLevel(const std::u16string& computerName)
{
    // Replaced by as many underscores, so ".." becomes "__".
    if (computerName == u"." || computerName == u"..")
        return std::u16string(computerName.size(), u'_');
    std::u16string level = computerName;
    for (auto& c : level)
        if (c == u'/' || c == u'\0')
            c = u'_';
    return level;
}

std::u16string makeBundleName(const utils::MachineKey& machine, utils::TimePoint now)
{
    const std::int64_t ticks = now.time_since_epoch().count();
    // Division truncates toward zero, so a time before 1970 with a partial second needs one less:
    // tick -1 belongs to second -1, not 0.
    const std::time_t seconds =
        static_cast<std::time_t>(ticks / utils::kTicksPerSecond - (ticks % utils::kTicksPerSecond < 0 ? 1 : 0));
    std::tm utc{};
    if (::gmtime_r(&seconds, &utc) == nullptr)
        return {};

    const std::u16string name = bundlePathLevel(machine.name);
    std::u16string result;
    if (!name.empty())
        result = name + u"/";
    if (machine.uuid != boost::uuids::uuid{})
        result += utils::toUuidWString(machine.uuid) + u"/";
    result += utils::toWide(
        fmt::format("{:04}-{:02}-{:02}_{:02}/", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour));
    result += name;
    // The tick count tells apart bundles of one computer made within the same second.
    result += utils::toWide(fmt::format("_{:04}-{:02}-{:02}_{:02}-{:02}-{:02}_{}.pbd", utc.tm_year + 1900,
                                        utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, ticks));
    return result;
}

std::optional<utils::MachineKey> machineFromBundleName(const std::u16string& name)
{
    std::vector<std::u16string> levels;
    std::size_t start = 0;
    while (start <= name.size())
    {
        // Without a further '/', the end is clamped to the size: the last level is taken and start
        // passes the size, which ends the loop.
        const std::size_t end = std::min(name.find(u'/', start), name.size());
        levels.push_back(name.substr(start, end - start));
        start = end + 1;
    }
    // <machine levels>/<hour>/<file>, or a short name whose first level stands for the machine.
    const std::size_t machineLevels = levels.size() >= 3 ? levels.size() - 2 : 1;
    if (levels.empty() || levels.front().empty())
        return std::nullopt;
    utils::MachineKey key;
    key.name = levels.front();
    if (machineLevels >= 2)
    {
        // With four levels, machineLevels is 2 and this is the second one; text that does not
        // parse leaves key.uuid as constructed.
        std::u16string rest = levels[1];
        for (std::size_t i = 2; i < machineLevels; ++i)
            rest += u"/" + levels[i];
        if (auto uuid = utils::tryParseUuid(utils::toUtf8(rest), false))
            key.uuid = *uuid;
    }
    return key;
}

}  // namespace events
