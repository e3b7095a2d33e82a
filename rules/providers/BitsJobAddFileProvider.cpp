/*
 * Copies the fields of one job event into members and answers property reads from those copies, so
 * a read never goes back to the event. Each `getProperty` overload handles the indexes of its own
 * value type and gives false for others. `parseNamedValue` serves the rule side, turning an
 * account kind written by name into the number that the integer overload reports.
 */
#include "rules/providers/BitsJobAddFileProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "rules/visitors/SidNameUse.h"

namespace rules
{

bool BitsJobAddFileProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    // Until something is bound the members hold defaults, which would otherwise pass for real
    // empty texts.
    if (!bound())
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
    if (!bound() || propertyIndex != SidNameUse)
        return false;
    view->value = m_sidNameUse;
    return true;
}

bool BitsJobAddFileProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_UnsignedInteger>* view)
{
    // False means "no value"; a bound job with a count of 0 still answers true with 0.
    if (!bound() || propertyIndex != FileCount)
        return false;
    view->value = m_fileCount;
    return true;
}

bool BitsJobAddFileProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Path>* view)
{
    if (!bound() || (propertyIndex != RemoteName && propertyIndex != LocalName))
        return false;
    const events::PrefixedPath& path = propertyIndex == RemoteName ? m_remoteName : m_localName;
    view->value = PathView{path.kind, path.relativePath()};
    return true;
}

bool BitsJobAddFileProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                             PropertyTypeValue<PT_Integer>& value)
{
    return propertyIndex == SidNameUse && parseSidNameUse(text, value.value);
}

// Overwrites every member, so nothing of an earlier job survives a new capture.
void BitsJobAddFileProvider::capture(const events::BitsJobAddFileEvent& job)
{
    m_jobTitle = job.jobTitle;
    utils::toLowerInPlace(m_jobTitle);
    m_userSid = job.jobOwner.sid;
    utils::toLowerInPlace(m_userSid);
    m_userName = job.jobOwner.userName;
    utils::toLowerInPlace(m_userName);
    // Stored as the plain number so that it can be compared with what `parseNamedValue` yields.
    m_sidNameUse = static_cast<std::int32_t>(job.jobOwner.sidNameUse);
    m_fileCount = job.fileCount;
    m_remoteName = job.remoteName.path;
    m_localName = job.localName.path;
}

std::unique_ptr<IPropertiesProvider> createBitsJobAddFileProvider()
{
    return std::make_unique<BitsJobAddFileProvider>();
}

}  // namespace rules
