#pragma once

#include <cstdint>
#include <string>

#include <boost/uuid/uuid.hpp>

namespace da
{

// How many incidents one author created.
struct IncidentCountByAuthor
{
    std::string name;
    std::int32_t count = 0;
    boost::uuids::uuid uuid{};
};

}  // namespace da
