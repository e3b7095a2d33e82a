#include "corelib/runtime/DevicePaths.h"

#include "corelib/runtime/Utf8Codec.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace corelib
{

namespace
{

bool startsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
    {
        char16_t a = text[i];
        char16_t b = prefix[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char16_t>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char16_t>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

bool copyResult(const std::u16string& result, char16_t* buffer, std::size_t capacity)
{
    if (buffer == nullptr || result.size() + 1 > capacity)
        return false;
    std::memcpy(buffer, result.data(), result.size() * 2);
    buffer[result.size()] = 0;
    return true;
}

// The server part of a redirector path and the drive it was mapped to, when it names one.
bool networkPath(std::u16string_view rest, std::u16string_view redirector, std::u16string& server,
                 std::u16string& drive)
{
    // ";X:<16-character connection id>\server\share" after the LanmanRedirector name.
    if (redirector == u"LanmanRedirector\\" && rest.size() > 3 && rest[0] == ';' && rest[2] == ':')
    {
        const std::size_t slash = rest.find(u'\\', 3);
        if (slash == std::u16string_view::npos || slash != 3 + 16)
            return false;
        drive = std::u16string(rest.substr(1, 2));
        server = std::u16string(rest.substr(slash + 1));
        return true;
    }
    server = std::u16string(rest);
    return true;
}

}  // namespace

bool devicePathToDosPath(const char16_t* path, char16_t* buffer, std::size_t capacity, bool keepDrive)
{
    if (path == nullptr)
        return false;
    const std::u16string_view text(path);
    if (text.size() == 6 && startsWithIgnoringCase(text, u"System"))
        return copyResult(std::u16string(text), buffer, capacity);
    if (text.substr(0, 11) == u"\\SystemRoot")
    {
        static const std::u16string systemRoot = [] {
            const char* value = std::getenv("SystemRoot");
            return value != nullptr && std::strlen(value) <= 256 ? utf8ToWide(value) : std::u16string();
        }();
        if (systemRoot.empty())
            return false;
        return copyResult(systemRoot + std::u16string(text.substr(11)), buffer, capacity);
    }
    if (!startsWithIgnoringCase(text, u"\\Device\\"))
        return false;
    const std::u16string_view device = text.substr(8);
    std::u16string server;
    std::u16string drive;
    bool network = false;
    if (startsWithIgnoringCase(device, u"Mup\\;LanmanRedirector\\"))
        network = networkPath(device.substr(22), u"LanmanRedirector\\", server, drive);
    else if (startsWithIgnoringCase(device, u"LanmanRedirector\\"))
        network = networkPath(device.substr(17), u"LanmanRedirector\\", server, drive);
    else if (startsWithIgnoringCase(device, u"Mup\\"))
        network = networkPath(device.substr(4), u"Mup\\", server, drive);
    else if (startsWithIgnoringCase(device, u"NwRdr\\"))
        network = networkPath(device.substr(6), u"NwRdr\\", server, drive);
    else if (startsWithIgnoringCase(device, u"NetWareRedirector\\"))
        network = networkPath(device.substr(18), u"NetWareRedirector\\", server, drive);
    if (!network || server.empty())
        return false;
    if (keepDrive && !drive.empty())
        return copyResult(drive + u"\\" + server, buffer, capacity);
    return copyResult(u"\\\\" + server, buffer, capacity);
}

}  // namespace corelib
