/*
 * Calls the core's entry with reason 1 before the library that holds the entry is freed.
 */
#include "modules/framework/LoadedCore.h"

namespace korvan_modules_framework
{

LoadedCore::~LoadedCore()
{
    if (initEntry != nullptr)
        initEntry(1, nullptr, 0, 0, nullptr, 0, 0);
    if (library != nullptr)
        modcore::freeCoreLibrary(library);
}

}  // namespace korvan_modules_framework
