#pragma once

class ISerializer;

namespace da
{

struct Exclusion;

// The exclusion as the console and the public API read it: one object, members in a fixed order.
void writeExclusionJson(ISerializer& serializer, const Exclusion& exclusion);

}  // namespace da
