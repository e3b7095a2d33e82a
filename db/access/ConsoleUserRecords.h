#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace da
{

// The kind of list an external search page belongs to; the console keeps its web search engines in 0.
enum class ExternalSearchType : std::int8_t
{
    WebSearch = 0,
};

// One external search engine the console offers: the link holds "<>" where the searched text goes.
struct SearchPageInfo
{
    std::int32_t searchPageId = 0;
    std::int32_t order = 0;
    std::string label;
    std::string link;
};

// A named document a user keeps in a section of the console; the server stores the data unread.
struct Preset
{
    std::string name;
    std::string data;
};

// An error an agent reported, with the computer it came from. The time is broken-down UTC.
struct ErrorInfo
{
    std::tm timestamp{};
    std::int32_t computerId = 0;
    std::string computerName;
    std::string errorMessage;
};

// One page of the errors the agents of some computers reported, and how many they reported in all.
struct ErrorPage
{
    std::vector<ErrorInfo> errors;
    std::uint64_t total = 0;
};

}  // namespace da
