#pragma once

namespace da
{
class ModuleMetadata;
}  // namespace da

namespace eventwriter
{

// Folds what source knows of a module into target and answers whether target changed. Hashes, texts and
// origins fill gaps; sizes, origins, times and scores take the source's differing value; module flags
// combine; the type data follows the flags. With takeSignature the source's sign type (None without
// one) and signer name replace the target's and the answer is true; without it the signature stays.
bool mergeModuleMetadata(da::ModuleMetadata& target, const da::ModuleMetadata& source, bool takeSignature);

}  // namespace eventwriter
