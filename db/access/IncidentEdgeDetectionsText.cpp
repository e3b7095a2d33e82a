/*
 * Splits the text at spaces, then reads the tokens two by two as id and score until a pair fails.
 */
#include "db/access/IncidentEdgeDetectionsText.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace da
{

namespace edge_detections_detail
{

template <typename Number>
bool readWhole(std::string_view token, Number& value)
{
    const char* end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, value);
    // Both tests are needed: from_chars accepts "80x" and stops at the x, while an overflowing
    // number sets only the error.
    return error == std::errc() && stop == end;
}

}  // namespace edge_detections_detail

std::vector<IncidentEdgeDetection> parseIncidentEdgeDetections(std::string_view text)
{
    std::vector<std::string_view> tokens;
    while (!text.empty())
    {
        const std::size_t space = text.find(' ');
        const std::string_view token = text.substr(0, space);
        if (!token.empty())
            tokens.push_back(token);
        if (space == std::string_view::npos)
            break;
        text.remove_prefix(space + 1);
    }
    std::vector<IncidentEdgeDetection> detections;
    // Writing i + 1 < size() keeps an empty list from wrapping below zero.
    for (std::size_t i = 0; i + 1 < tokens.size(); i += 2)
    {
        std::int32_t id = 0;
        std::uint64_t score = 0;
        // "7 90 8 x 9 10" gives only (7, 90).
        if (!edge_detections_detail::readWhole(tokens[i], id) ||
            !edge_detections_detail::readWhole(tokens[i + 1], score))
            break;
        detections.emplace_back(id, score);
    }
    return detections;
}

}  // namespace da
