/*
 * Merges the bits above each non-zero digit into it, lowest digit first, while its magnitude stays
 * within 15.
 */
#include "corelib/pki/eddsa/SlidingWindowDigits.h"

namespace corelib
{

void slidingWindowDigits(std::int8_t* r, int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        if (r[i] == 0)
            continue;
        for (int b = 1; b <= 6 && i + b < count; ++b)
        {
            if (r[i + b] == 0)
                continue;
            const int shifted = r[i + b] << b;
            if (r[i] + shifted <= 15)
            {
                r[i] = static_cast<std::int8_t>(r[i] + shifted);
                r[i + b] = 0;
            }
            else if (r[i] - shifted >= -15)
            {
                r[i] = static_cast<std::int8_t>(r[i] - shifted);
                // Subtracting the bit instead of adding it is balanced by adding 1 at position i +
                // b. For 31, digit 0 grows to 15, then becomes 15 - 16 = -1, and the carry leaves
                // 1 at position 5: 32 - 1.
                for (int j = i + b; j < count; ++j)
                {
                    if (r[j] == 0)
                    {
                        r[j] = 1;
                        break;
                    }
                    r[j] = 0;
                }
            }
            else
            {
                break;
            }
        }
    }
}

}  // namespace corelib
