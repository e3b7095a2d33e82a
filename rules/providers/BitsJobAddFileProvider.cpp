#include "rules/providers/BitsJobAddFileProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/ConstVisitor.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/visitors/SidNameUse.h"

namespace rules
{

bool BitsJobAddFileProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!m_bound)
        return false;
    switch (propertyIndex)
    {
    case JobTitle:
        view->value = m_jobTitle;
        return true;
    case UserSid:
        view->value = m_userSid;
        return true;
    case UserName:
        view->value = m_userName;
        return true;
    default:
        return false;
    }
}

bool BitsJobAddFileProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (!m_bound || propertyIndex != SidNameUse)
        return false;
    view->value = m_sidNameUse;
    return true;
}

bool BitsJobAddFileProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_UnsignedInteger>* view)
{
    if (!m_bound || propertyIndex != FileCount)
        return false;
    view->value = m_fileCount;
    return true;
}

bool BitsJobAddFileProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Path>* view)
{
    if (!m_bound || (propertyIndex != RemoteName && propertyIndex != LocalName))
        return false;
    const events::PrefixedPath& path = propertyIndex == RemoteName ? m_remoteName : m_localName;
    view->value = PathView{path.kind, path.relativePath()};
    return true;
}

bool BitsJobAddFileProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                             PropertyTypeValue<PT_Integer>& value)
{
    std::int32_t number = 0;
    if (propertyIndex != SidNameUse || !parseSidNameUse(text, number))
        return false;
    value.value = number;
    return true;
}

bool BitsJobAddFileProvider::bind(IConditionEvaluationCtx& context)
{
    if (context.hasProcessLevel())
        return false;
    if (m_bound)
        return true;
    const events::BaseEvent* event = context.event();
    if (event == nullptr)
        return false;

    class Capture final : public events::ConstVisitor
    {
    public:
        explicit Capture(BitsJobAddFileProvider& owner) : m_owner(owner) {}
        bool visitDefault(const events::BaseEvent*) override { return false; }
        bool visitBitsJobAddFileEvent(const events::BitsJobAddFileEvent* job) override
        {
            m_owner.m_jobTitle = job->jobTitle;
            utils::toLowerInPlace(m_owner.m_jobTitle);
            m_owner.m_userSid = job->jobOwner.sid;
            utils::toLowerInPlace(m_owner.m_userSid);
            m_owner.m_userName = job->jobOwner.userName;
            utils::toLowerInPlace(m_owner.m_userName);
            m_owner.m_sidNameUse = static_cast<std::int32_t>(job->jobOwner.sidNameUse);
            m_owner.m_fileCount = job->fileCount;
            m_owner.m_remoteName = job->remoteName.path;
            m_owner.m_localName = job->localName.path;
            return true;
        }

    private:
        BitsJobAddFileProvider& m_owner;
    } capture(*this);
    m_bound = event->accept(capture);
    return m_bound;
}

void BitsJobAddFileProvider::reset()
{
    m_bound = false;
}

std::unique_ptr<IPropertiesProvider> createBitsJobAddFileProvider()
{
    return std::make_unique<BitsJobAddFileProvider>();
}

}  // namespace rules
