/*
 * Offers the attribute bits of a file attribute event as one integer. bind runs the visitor only
 * outside a process scope and stores the bits if the visitor accepts the event. Otherwise it
 * writes nothing, so the 0 seen for other events comes from reset or from the member's initial
 * value, and a reset is needed between events.
 */
#include "rules/providers/FileAttributeProvider.h"

#include "events/model/ConstVisitor.h"
#include "events/model/FileAttributeEvent.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/NamedIntegerValue.h"

namespace rules
{
namespace file_attribute_provider_detail
{

class AttributeChangeVisitor final : public events::ConstVisitor
{
public:
    bool visitFileAttributeEvent(const events::FileAttributeEvent* event) override
    {
        attribute = event->mode;
        return true;
    }

    std::uint64_t attribute = 0;
};

}  // namespace file_attribute_provider_detail

bool FileAttributeProvider::bind(IConditionEvaluationCtx& context)
{
    const events::BaseEvent* event = context.event();
    if (!context.hasProcessLevel() && event != nullptr)
    {
        file_attribute_provider_detail::AttributeChangeVisitor visitor;
        if (event->accept(visitor))
            m_attribute = visitor.attribute;
    }
    // True even when nothing was read, so that conditions can be tested against the 0 as well.
    return true;
}

void FileAttributeProvider::reset()
{
    m_attribute = 0;
}

bool FileAttributeProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (propertyIndex != Attribute)
        return false;
    view->value = static_cast<std::int64_t>(m_attribute);
    return true;
}

bool FileAttributeProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                            PropertyTypeValue<PT_Integer>& value)
{
    if (propertyIndex != Attribute)
        return false;
    // Each name is one bit, and bits set together add up: SUID with Executable reads as 1 + 64 =
    // 65, which equals neither name's number.
    static constexpr NamedIntegerValue kNames[] = {
        {u"SUID", 1},        {u"SGID", 2},         {u"Sticky", 4},      {u"Immutable", 8},
        {u"AppendOnly", 16}, {u"Undeletable", 32}, {u"Executable", 64},
    };
    return lookupNamedInteger(kNames, text, value.value);
}

std::unique_ptr<IPropertiesProvider> createFileAttributeProvider()
{
    return std::make_unique<FileAttributeProvider>();
}

}  // namespace rules
