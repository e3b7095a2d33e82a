#include "modules/framework/LoadedCore.h"

LoadedCore::~LoadedCore()
{
    if (initEntry != nullptr)
        initEntry(1, nullptr, 0, 0, nullptr, 0, 0);
    if (library != nullptr)
        modcore::freeCoreLibrary(library);
}
