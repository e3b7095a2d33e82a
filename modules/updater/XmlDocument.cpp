#include "modules/updater/XmlDocument.h"

#include <new>

namespace xmlstore
{
XmlDocument::XmlDocument()
{
    m_edit.reserve(kEditBufferStart);
}

XmlNode* XmlDocument::takeNode() noexcept
{
    try
    {
        if (m_free.empty())
        {
            const std::size_t count = m_lastChunkNodes == 0 ? kFirstChunkNodes : m_lastChunkNodes * 2;
            auto chunk = std::make_unique<XmlNode[]>(count);
            for (std::size_t i = 0; i < count; ++i)
                m_free.push_back(&chunk[i]);
            m_chunks.push_back(std::move(chunk));
            m_lastChunkNodes = count;
        }
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    XmlNode* node = m_free.front();
    m_free.pop_front();
    *node = XmlNode{};
    return node;
}

void XmlDocument::releaseNode(XmlNode* node) noexcept
{
    try
    {
        node->name.clear();
        m_free.push_back(node);
    }
    catch (const std::bad_alloc&)
    {
        // The node is then simply not reused; its chunk still frees it with the document.
    }
}

bool XmlDocument::appendEdit(std::string_view bytes) noexcept
{
    try
    {
        if (m_edit.size() + bytes.size() > m_edit.capacity())
        {
            const std::size_t needed = m_edit.size() + bytes.size();
            std::size_t capacity = m_edit.capacity();
            while (capacity < needed)
                capacity += kEditBufferStep;
            m_edit.reserve(capacity);
        }
        m_edit.append(bytes);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

std::string_view XmlDocument::textOf(const XmlNode& node) const noexcept
{
    if (node.textSource == kTextEdit)
    {
        if (node.textEnd > m_edit.size() || node.textStart > node.textEnd)
            return {};
        return std::string_view(m_edit).substr(node.textStart, node.textEnd - node.textStart);
    }
    if (m_input == nullptr || node.textEnd > m_inputLength || node.textStart > node.textEnd)
        return {};
    return std::string_view(m_input + node.textStart, node.textEnd - node.textStart);
}

}  // namespace xmlstore
