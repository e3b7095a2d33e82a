/*
 * Serves the new name, details text and process key of a file rename as rule properties. A
 * successful bind sends the context's event through the nested visitor, which copies what it needs
 * into optionals; the getProperty overloads then hand out those copies by index and type. Bind has
 * to come before any read, and reset before the object can take its values from another event.
 */
#pragma once

#include <array>
#include <optional>
#include <string>

#include "common/utils/TextConversion.h"
#include "events/model/ConstVisitor.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/ProcessInfo.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/PropertiesProviderCRT.h"

namespace vqtest
{

// A small event component over file renames, written the way real components are: it finds its
// event with a const visitor, refuses a context examining a process of a chain, captures copies at
// bind and serves views of them until reset.
class RenameTestProvider final : public rules::PropertiesProviderCRT<RenameTestProvider>
{
public:
    static constexpr std::u16string_view kComponentName = u"RenameTest";
    // The first number of each row is the index that the getProperty overloads test: 0 and 2 for
    // the two texts, 1 for the integer. No overload here serves row 3.
    static constexpr std::array<rules::PropertyDescriptor, 4> kProperties{{
        {0, u"NewName", rules::PT_String, false},
        {1, u"ProcessKey", rules::PT_Integer},
        {2, u"Details", rules::PT_CaseSensitiveString},
        {3, u"newname", rules::PT_Bool},  // a repeated name: lookups keep finding the first row
    }};
    static constexpr std::array<rules::EOperationType, 1> kAllowedOperationTypes{rules::EOperationType::RenameFile};

    bool getProperty(unsigned index, rules::PropertyTypeView<rules::PT_String>* view) override
    {
        if (!m_bound || index != 0 || !m_newName)
            return false;
        view->value = *m_newName;
        return true;
    }
    bool getProperty(unsigned index, rules::PropertyTypeView<rules::PT_CaseSensitiveString>* view) override
    {
        if (!m_bound || index != 2 || !m_details)
            return false;
        view->value = *m_details;
        return true;
    }
    bool getProperty(unsigned index, rules::PropertyTypeView<rules::PT_Integer>* view) override
    {
        if (!m_bound || index != 1 || !m_processKey)
            return false;
        view->value = *m_processKey;
        return true;
    }

    bool bind(rules::IConditionEvaluationCtx& context) override
    {
        ++bindCalls;
        // Until reset, a further bind keeps the first event's values, even if the context has
        // moved to another event, though the call is still counted.
        if (m_bound)
            return true;
        if (context.hasProcessLevel() || context.event() == nullptr)
            return false;
        Capture capture(*this);
        // An event of another type ends in visitDefault, whose false leaves the provider unbound.
        m_bound = context.event()->accept(capture);
        return m_bound;
    }

    void reset() override
    {
        m_bound = false;
        m_newName.reset();
        m_details.reset();
        m_processKey.reset();
    }

    bool isBound() const { return m_bound; }
    int bindCalls = 0;

private:
    class Capture final : public events::ConstVisitor
    {
    public:
        explicit Capture(RenameTestProvider& owner) : m_owner(owner) {}
        bool visitDefault(const events::BaseEvent*) override { return false; }
        bool visitFileRenameEvent(const events::FileRenameEvent* event) override
        {
            // Without details both texts stay empty optionals and the rename still binds, so reads
            // of index 0 and 2 return false. With "A.TXT", Details keeps that spelling and NewName
            // becomes "a.txt".
            if (event->newFile.details)
            {
                m_owner.m_details = utils::toWide(event->newFile.details->text);
                std::u16string lowered = *m_owner.m_details;
                utils::toLowerInPlace(lowered);
                m_owner.m_newName = std::move(lowered);
            }
            if (event->process)
                m_owner.m_processKey = event->process->uniqueIdentifier;
            return true;
        }

    private:
        RenameTestProvider& m_owner;
    };

    bool m_bound = false;
    std::optional<std::u16string> m_newName;
    std::optional<std::u16string> m_details;
    std::optional<std::int64_t> m_processKey;
};

}  // namespace vqtest
