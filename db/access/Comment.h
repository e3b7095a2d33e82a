#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include <boost/uuid/uuid.hpp>

namespace da
{

// A note a console user wrote on an object.
struct Comment
{
    std::int32_t id = 0;
    std::string text;
    std::string authorName;
    // UTC; a year field of 0 is unset (a comment never edited has no last edit time).
    std::tm creationTime{};
    std::tm lastEditTime{};
    // The nil UUID when the author is not known.
    boost::uuids::uuid authorUuid{};
};

}  // namespace da
