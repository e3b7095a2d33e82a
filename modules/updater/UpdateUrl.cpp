/*
 * Splits update addresses into protocol, host, path and file name, resolves relative locations and
 * derives names under which a download is kept. Slashes are unified first, so later tests look for
 * one kind only. The key functions work on the parts that the parser fills in, while the local
 * path is built directly from the address text.
 */
#include "modules/updater/UpdateUrl.h"

#include <algorithm>
#include <array>
#include <vector>

namespace updater
{
namespace
{
constexpr std::size_t kMaxLocalPath = 259;
constexpr std::size_t kMaxKey = 255;

// The size test must come first, because std::equal reads as many characters of text as prefix
// has. Only ASCII letters are folded, whatever the locale.
bool startsNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

struct SchemeEntry
{
    std::string_view prefix;
    std::uint32_t protocol;
};

constexpr std::array<SchemeEntry, 3> kSchemes{{
    {"FTP://", protocol::kFtp},
    {"HTTP://", protocol::kHttp},
    {"HTTPS://", protocol::kHttps},
}};

bool isSlash(char c)
{
    return c == '/' || c == '\\';
}

std::string cut(std::string text, std::size_t capacity)
{
    if (text.size() > capacity)
        text.resize(capacity);
    return text;
}

// The protocol is not part of the key, so http and https addresses of one file share it. Host
// "srv", path "/a/" and file "b.cab" give the name followed by "srv/a/b.cab", cut at the end if
// too long.
std::string withKey(std::string_view name, const UpdateUrl& url)
{
    return cut(std::string(name) + url.host + url.path + url.fileName, kMaxKey);
}
}  // namespace

bool parseUrl(std::string_view address, UpdateUrl& url)
{
    std::string text(address);
    const bool looksLikeFile =
        (text.size() >= 2 && isSlash(text[0]) && text[0] == text[1]) || (text.size() >= 2 && text[1] == ':');
    if (looksLikeFile && !startsNoCase(text, "FILE:"))
        text = "FILE:" + text;
    std::replace(text.begin(), text.end(), '\\', '/');
    // Clears what an earlier parse left, also when false is returned below. The address was copied
    // before this, so it may even view a string inside url.
    url = UpdateUrl{};

    if (startsNoCase(text, "FILE:"))
    {
        std::string rest = text.substr(5);
        const std::size_t last = rest.rfind('/');
        url.protocol = protocol::kFile;
        if (last != std::string::npos)
        {
            url.fileName = rest.substr(last + 1);
            url.path = rest.substr(0, last + 1);
        }
        std::replace(url.path.begin(), url.path.end(), '/', '\\');
        return true;
    }
    for (const SchemeEntry& scheme : kSchemes)
    {
        if (!startsNoCase(text, scheme.prefix))
            continue;
        url.protocol = scheme.protocol;
        std::string rest = text.substr(scheme.prefix.size());
        const std::size_t last = rest.rfind('/');
        if (last == std::string::npos)
        {
            url.host = rest;
            return true;
        }
        url.fileName = rest.substr(last + 1);
        rest.resize(last + 1);
        const std::size_t first = rest.find('/');
        url.host = rest.substr(0, first);
        url.path = rest.substr(first);
        return true;
    }
    return false;
}

std::string resolveLocation(std::string_view location, std::string_view base, std::string_view root,
                            std::size_t capacity)
{
    std::string target(location);
    std::replace(target.begin(), target.end(), '\\', '/');
    if ((target.size() >= 3 && target[1] == ':' && target[2] == '/') || target.find("://") != std::string::npos)
        return cut(target, capacity);
    if (target.rfind("//", 0) == 0)
    {
        const std::size_t colon = root.find(':');
        const std::string_view scheme =
            colon == std::string_view::npos ? std::string_view{} : root.substr(0, colon + 1);
        return cut(std::string(scheme) + target, capacity);
    }
    if (target.rfind('/', 0) == 0)
        return cut(std::string(root) + target, capacity);
    // Nothing is put between the two, so base has to end with its own slash.
    return cut(std::string(base) + target, capacity);
}

std::filesystem::path localPathForUrl(const std::filesystem::path& base, std::string_view address,
                                      std::string_view suffix)
{
    std::string rest;
    const std::size_t scheme = address.find("://");
    if (scheme != std::string_view::npos && scheme > 1)
        rest = address.substr(scheme + 3);
    else if (address.size() >= 3 && address[1] == ':' && isSlash(address[2]))
        rest = std::string(1, address[0]) + std::string(address.substr(2));
    else if (address.size() >= 2 && isSlash(address[0]) && address[0] == address[1])
        rest = address.substr(2);
    else
        return {};

    std::replace(rest.begin(), rest.end(), '\\', '/');
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= rest.size())
    {
        std::size_t end = rest.find('/', start);
        if (end == std::string::npos)
            end = rest.size();
        std::string segment = rest.substr(start, end - start);
        // "srv:8080" becomes the folder "srv_8080". A segment such as "D:" would otherwise make
        // the append below discard base on Windows. Dropping "." and ".." keeps the address from
        // climbing out of base.
        std::replace(segment.begin(), segment.end(), ':', '_');
        if (!segment.empty() && segment != "." && segment != "..")
            segments.push_back(std::move(segment));
        start = end + 1;
    }
    if (!suffix.empty())
        segments.emplace_back(suffix);
    if (segments.empty())
        return {};

    std::filesystem::path result = base;
    std::size_t length = base.native().size();
    for (const std::string& segment : segments)
    {
        result /= segment;
        length += segment.size() + 1;
    }
    // Each segment counts with one separator: a base of 200 characters with "srv" and "a.cab"
    // makes 200 + 4 + 6 = 210. A path over the limit is refused, not cut, since a shortened one
    // would name a different file.
    if (length > kMaxLocalPath)
        return {};
    return result;
}

std::string etagKey(const UpdateUrl& url)
{
    return withKey("VerFileETAG_", url);
}

std::string lastModifiedKey(const UpdateUrl& url)
{
    return withKey("VerFileLastModified_", url);
}

}  // namespace updater
