#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

#include "db/access/IDataAccessFactory.h"

namespace da
{

// The object seen as one of its areas, without the whole union in the caller's translation unit; made for
// every area of IDataAccess.
template <class Area>
std::shared_ptr<Area> viewDataArea(const std::shared_ptr<IDataAccess>& access);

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
    return [&factory] { return viewDataArea<Area>(factory.create()); };
}

// The same with that many attempts for each call of the objects.
template <class Area>
DataAreaSupplier<Area> supplyDataArea(IDataAccessFactory& factory, int attempts)
{
    return [&factory, attempts] { return viewDataArea<Area>(factory.create(attempts)); };
}

// One object of the factory per call, seen through each area.
template <class... Areas>
DataAreasSupplier<Areas...> supplyDataAreas(IDataAccessFactory& factory)
{
    return [&factory] {
        const std::shared_ptr<IDataAccess> access = factory.create();
        return std::tuple<std::shared_ptr<Areas>...>{viewDataArea<Areas>(access)...};
    };
}

// The same with that many attempts for each call of the objects.
template <class... Areas>
DataAreasSupplier<Areas...> supplyDataAreas(IDataAccessFactory& factory, int attempts)
{
    return [&factory, attempts] {
        const std::shared_ptr<IDataAccess> access = factory.create(attempts);
        return std::tuple<std::shared_ptr<Areas>...>{viewDataArea<Areas>(access)...};
    };
}

// New objects, one per use, each answering in the language its caller names or, without one, in the
// database's default: for a class that names the areas it calls per use and sees an object only through
// viewDataArea, while the language stays a property of the object.
using LanguageDataSource = std::function<std::shared_ptr<IDataAccess>(std::optional<std::int32_t> languageId)>;

// The factory's objects (its default attempts) in the language asked for; the factory outlives the source.
LanguageDataSource supplyDataInLanguage(IDataAccessFactory& factory);

}  // namespace da
