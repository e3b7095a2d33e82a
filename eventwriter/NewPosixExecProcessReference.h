#pragma once

#include "eventwriter/NewProcessReference.h"

namespace eventwriter
{

// The image an exec put in place of a process: its parent is the image it replaced. With the
// replaced-image flag the two are one process whose cache entries go together.
class NewPosixExecProcessReference : public NewProcessReference
{
public:
    template <typename... Args>
    NewPosixExecProcessReference(bool replacedImage, Args&&... args)
        : NewProcessReference(std::forward<Args>(args)...), m_replacedImage(replacedImage)
    {
    }

    std::shared_ptr<ProcessReference> getExecPredecessor() const override { return getParent(); }
    std::shared_ptr<ProcessReference> getReplacedImage() const override
    {
        return m_replacedImage ? getParent() : nullptr;
    }
    bool replacedImage() const noexcept { return m_replacedImage; }

private:
    bool m_replacedImage;
};

}  // namespace eventwriter
