#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include "db/access/IDataAccessFactory.h"

namespace da
{

// New data-access objects seen through one area, for a class that calls only that area: it depends on the
// area's interface alone, and its tests hand it the area's fake.
template <class Area>
using DataAreaSupplier = std::function<std::shared_ptr<Area>()>;

// The same for a class whose calls of one use go through several areas of one object.
template <class... Areas>
using DataAreasSupplier = std::function<std::tuple<std::shared_ptr<Areas>...>()>;

// The factory's objects (its default attempts and language) as the area; the factory outlives the supplier.
template <class Area>
DataAreaSupplier<Area> supplyDataArea(IDataAccessFactory& factory)
{
    return [&factory] { return factory.create().area<Area>(); };
}

// The same with that many attempts for each call of the objects.
template <class Area>
DataAreaSupplier<Area> supplyDataArea(IDataAccessFactory& factory, int attempts)
{
    return [&factory, attempts] { return factory.create(attempts).area<Area>(); };
}

// One object of the factory per call, seen through each area.
template <class... Areas>
DataAreasSupplier<Areas...> supplyDataAreas(IDataAccessFactory& factory)
{
    return [&factory] {
        const DataAreas areas = factory.create();
        return std::tuple<std::shared_ptr<Areas>...>{areas.area<Areas>()...};
    };
}

// The same with that many attempts for each call of the objects.
template <class... Areas>
DataAreasSupplier<Areas...> supplyDataAreas(IDataAccessFactory& factory, int attempts)
{
    return [&factory, attempts] {
        const DataAreas areas = factory.create(attempts);
        return std::tuple<std::shared_ptr<Areas>...>{areas.area<Areas>()...};
    };
}

// New areas, one core per use, answering in the language its caller names or, without one, in the
// database's default: for a class that names the areas it calls per use, while the language stays a
// property of the core.
using LanguageDataSource = std::function<DataAreas(std::optional<std::int32_t> languageId)>;

// The factory's objects (its default attempts) in the language asked for; the factory outlives the source.
LanguageDataSource supplyDataInLanguage(IDataAccessFactory& factory);

}  // namespace da
