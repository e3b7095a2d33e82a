/*
 * Makes data areas on request and, when a language is named, sets it on their core before
 * returning them.
 */
#include "db/access/DataAreaSupplier.h"

#include "db/access/DataAccessCore.h"

namespace da
{

LanguageDataSource supplyDataInLanguage(IDataAccessFactory& factory)
{
    return [&factory](std::optional<std::int32_t> languageId) {
        DataAreas areas = factory.create();
        if (languageId)
            areas.core().setLanguageId(*languageId);
        return areas;
    };
}

}  // namespace da
