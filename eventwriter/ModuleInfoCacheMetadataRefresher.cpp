/*
 * Merges a stored metadata record into the cached one for the same identifier, through an editor
 * callback handed to the cache.
 */
#include "eventwriter/ModuleInfoCacheMetadataRefresher.h"

#include "cloud/modinfo/IModuleInfoCache.h"
#include "eventwriter/ModuleMetadataMerge.h"

namespace eventwriter
{

da::ModuleMetadataPtr ModuleInfoCacheMetadataRefresher::refresh(const da::ModuleMetadata& stored)
{
    return m_cache.updateModuleMetadataUnderLock(
        stored.identifier, [&](cloudutils::SynchronizedModuleMetadataEditor& editor) {
            if (editor.metadata == nullptr)
                return;
            const bool takeSignature = !editor.metadata->signatureType;
            // The OR keeps a change already marked on the editor.
            editor.changed |= mergeModuleMetadata(*editor.metadata, stored, takeSignature);
        });
}

}  // namespace eventwriter
