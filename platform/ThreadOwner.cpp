#include "platform/ThreadOwner.h"

#include <charconv>
#include <fstream>
#include <string>

namespace platform
{

std::uint32_t processIdOfThread(std::uint32_t threadId, const std::filesystem::path& procRoot)
{
    if (threadId == 0)
        return 0;
    // Threads of other processes are listed under their own id too, though not shown in the directory.
    std::ifstream status(procRoot / std::to_string(threadId) / "status");
    std::string line;
    while (std::getline(status, line))
    {
        constexpr std::string_view key = "Tgid:";
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::size_t start = key.size();
        while (start < line.size() && (line[start] == ' ' || line[start] == '\t'))
            ++start;
        std::uint32_t pid = 0;
        const auto [end, error] = std::from_chars(line.data() + start, line.data() + line.size(), pid);
        return error == std::errc() && end != line.data() + start ? pid : 0;
    }
    return 0;
}

}  // namespace platform
