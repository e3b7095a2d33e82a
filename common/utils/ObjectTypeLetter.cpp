#include "common/utils/ObjectTypeLetter.h"

namespace utils
{

std::int32_t objectTypeLetter(std::int32_t objectType) noexcept
{
    switch (objectType)
    {
    case 0:
    case 32:
        return 'F';
    case 1:
    case 6:
    case 24:
    case 33:
        return 'P';
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
        return '<';
    case 8:
    case 16:
        return 'Z';
    case 255:
        return '2';
    default:
        return objectType;
    }
}

}  // namespace utils
