#pragma once

#include <map>
#include <memory>
#include <typeindex>

namespace web
{

// Data-access areas that answer in place of the factory's objects, one object per area: a test gives its
// fakes here so that a handler whose calls go through them runs without a database.
class HandlerDataAreas
{
public:
    template <class Area>
    HandlerDataAreas& add(std::shared_ptr<Area> area)
    {
        m_areas[std::type_index(typeid(Area))] = std::move(area);
        return *this;
    }

    // The object given for the area; null when none was.
    template <class Area>
    std::shared_ptr<Area> find() const
    {
        const auto found = m_areas.find(std::type_index(typeid(Area)));
        return found == m_areas.end() ? nullptr : std::static_pointer_cast<Area>(found->second);
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> m_areas;
};

}  // namespace web
