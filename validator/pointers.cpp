#include "validator/pointers.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

#if defined(_WIN32)
#include "interface/windows_api.h"
#else
#include <dlfcn.h>
#endif

namespace quorbel::validator {

namespace {

struct Image {
    const void *base;
    std::string file;
};

// The loaded image an address lies in, if any.
std::optional<Image> imageOf(const void *pointer) {
#if defined(_WIN32)
    HMODULE module = nullptr;
    if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCWSTR>(pointer), &module) == 0) {
        return std::nullopt;
    }
    wchar_t path[4096];
    const DWORD length = GetModuleFileNameW(module, path, 4096);
    const std::filesystem::path file = length > 0 && length < 4096 ? std::filesystem::path(path) : "";
    return Image{reinterpret_cast<const void *>(module), file.filename().string()};
#else
    Dl_info info{};
    if (dladdr(pointer, &info) == 0 || info.dli_fbase == nullptr) {
        return std::nullopt;
    }
    const std::filesystem::path file = info.dli_fname != nullptr ? info.dli_fname : "";
    return Image{info.dli_fbase, file.filename().string()};
#endif
}

std::string offsetText(const void *pointer, const void *base) {
    char text[32];
    static_cast<void>(std::snprintf(text, sizeof text, "+0x%llx",
                                    static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pointer) -
                                                                    reinterpret_cast<std::uintptr_t>(base))));
    return text;
}

}  // namespace

PointerNames::PointerNames(const standin::LoadedModule &module) {
    // The descriptor is the module's own data, so its image is the module's.
    if (const std::optional<Image> image = imageOf(&module.descriptor())) {
        moduleBase_ = image->base;
    }
}

std::string PointerNames::operator()(const void *pointer) {
    if (pointer == nullptr) {
        return "null";
    }
    if (const std::optional<Image> image = imageOf(pointer)) {
        return (image->base == moduleBase_ ? std::string("module") : image->file) + offsetText(pointer, image->base);
    }
    // Outside every image: the command's working record on its stack, or memory it
    // allocated. Where that lies is the stack's and the allocator's choice (a reload, the
    // sanitizer's fake stacks move it), and two such pointers need not share a block, so
    // no address or offset of theirs is compared. What a deterministic command repeats is
    // which of its pointers are the same one: each address is named by its first use.
    const auto seen = std::find(records_.begin(), records_.end(), pointer);
    if (seen == records_.end()) {
        records_.push_back(pointer);
        return "record #" + std::to_string(records_.size());
    }
    return "record #" + std::to_string(seen - records_.begin() + 1);
}

}  // namespace quorbel::validator
