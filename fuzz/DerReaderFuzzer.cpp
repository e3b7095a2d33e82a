// The DER reader on any bytes: it refuses or gives a tree whose every element lies inside the input, and
// walking the whole tree (lazily, level by level) with the readers of names, times and algorithm
// identifiers on every element neither crashes nor reads outside it.
#include <cstddef>
#include <cstdint>
#include <string>

#include <cstdlib>

#include "corelib/pki/asn1/ASN1.h"
#include "corelib/pki/hash/AlgorithmIdentifier.h"

namespace
{

void walk(corelib::ASN1& root, const std::uint8_t* begin, const std::uint8_t* end)
{
    // An explicit stack: the input decides the depth.
    corelib::CArrayNoThrow<corelib::ASN1*> pending;
    if (!pending.Add(&root))
        return;
    std::size_t visited = 0;
    while (pending.GetSize() > 0 && visited < 100000)
    {
        corelib::ASN1* element = pending[pending.GetSize() - 1];
        pending.SetSize(pending.GetSize() - 1);
        ++visited;
        const corelib::ByteArray& value = element->GetValue();
        if (value.GetLength() > 0 && (value.GetData() < begin || value.GetData() + value.GetLength() > end))
            __builtin_trap();
        std::int32_t integer = 0;
        element->GetInteger(&integer);
        std::int64_t seconds = 0;
        element->GetTime(&seconds);
        element->GetGeneralizedTime(&seconds);
        if (element->GetTag() == 0x30)
        {
            // Every SEQUENCE read as a name and as an algorithm identifier, as the certificate readers would.
            wchar_t* name = nullptr;
            if (corelib::FormatNameW(element, &name, false))
                std::free(name);
            const wchar_t* pairs[] = {L"CN", L"x"};
            const corelib::NameMatchList list{1, pairs};
            corelib::MatchName(element, &list);
            corelib::AlgorithmIdentifier identifier;
            identifier.decode(element);
        }
        if (element->GetTag() == 0x06)
        {
            std::string text;
            if (element->GetOidText(text))
            {
                corelib::ByteArray encoded;
                corelib::EncodeOid(text.c_str(), encoded);
            }
        }
        const std::int64_t count = element->GetChildCount();
        for (std::int64_t i = 0; i < count; ++i)
        {
            if (!pending.Add(element->GetChild(i)))
                return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    corelib::ByteArray input;
    if (!input.Assign(static_cast<std::int64_t>(size), data))
        return 0;
    const std::uint8_t* begin = input.GetData();
    for (const bool deep : {false, true})
    {
        corelib::CountedPtr<corelib::ASN1> root = corelib::ASN1::Parse(input, deep);
        if (root)
            walk(*root, begin, begin + size);
    }
    return 0;
}
