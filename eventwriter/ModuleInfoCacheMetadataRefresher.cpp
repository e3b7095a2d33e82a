#include "eventwriter/ModuleInfoCacheMetadataRefresher.h"

#include "cloud/modinfo/IModuleInfoCache.h"
#include "eventwriter/ModuleMetadataMerge.h"

namespace da
{

ModuleMetadataPtr ModuleInfoCacheMetadataRefresher::refresh(const ModuleMetadata& stored)
{
    return m_cache.updateModuleMetadataUnderLock(
        stored.identifier, [&](cloudutils::SynchronizedModuleMetadataEditor& editor) {
            if (editor.metadata == nullptr)
                return;
            const bool takeSignature = !editor.metadata->signatureType;
            editor.changed |= mergeModuleMetadata(*editor.metadata, stored, takeSignature);
        });
}

}  // namespace da
