/*
 * Opens a shared library, checks the descriptor it exports, starts it and copies its command list
 * into strings and vectors of its own. The LoadedModule constructor does this in a fixed order,
 * since each step relies on the one before it. Three small functions hide the platform's way to
 * open a library, look up a symbol and close it. A failed step undoes the earlier ones and throws
 * ModuleError with the stage reached. A finished object therefore holds an open library and a
 * non-null token, which the destructor passes to shutdown before it closes the library.
 */
#include "standin/module.h"

#include <algorithm>
#include <sstream>

#include "text/visible.h"

#if defined(_WIN32)
#include "interface/windows_api.h"
#else
#include <dlfcn.h>
#endif

namespace quorbel::standin {

namespace {

// Bounds on the lists read from the module, so a list without its end record is
// reported instead of read past.
constexpr int kMaxServers = 1024;
// The end entry counts towards the limit: a list may hold 63 tags and its end entry, and index 64
// is refused before it is read.
constexpr int kMaxTags = 64;

std::string hex(std::uint32_t value) {
    std::ostringstream text;
    text << "0x" << std::hex << value;
    return text.str();
}

#if defined(_WIN32)
// Why Windows refused, in its own words (in UTF-8), with the code for a search.
std::string windowsReason(DWORD code) {
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // here, so LocalFree must release it.
    wchar_t *words = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t *>(&words), 0, nullptr);
    std::string text;
    if (length > 0 && words != nullptr) {
        // The first conversion only measures. The length is passed explicitly, so the count has no
        // terminating null and the string gets exactly that size.
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, words, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(bytes > 0 ? bytes : 0));
        WideCharToMultiByte(CP_UTF8, 0, words, static_cast<int>(length), text.data(), bytes, nullptr, nullptr);
    }
    LocalFree(words);
    // The system's text ends its sentence and its line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    if (text.empty()) {
        text = "Windows gives no text for it";
    }
    return text + " (Windows error " + std::to_string(code) + ")";
}

void *openLibrary(const std::filesystem::path &path, std::string &error) {
    HMODULE library = LoadLibraryW(path.wstring().c_str());
    if (library == nullptr) {
        // Read before any other call, since a later system call such as the one behind exists may
        // replace the thread's last error.
        const DWORD code = GetLastError();
        std::error_code unknown;
        // "Not found" of a file that is there is a DLL it needs that is not.
        error = code == ERROR_MOD_NOT_FOUND && std::filesystem::exists(path, unknown)
                    ? "a DLL it needs cannot be found (Windows error " + std::to_string(code) + ")"
                    : windowsReason(code);
    }
    return reinterpret_cast<void *>(library);
}
void *findSymbol(void *library, const char *name) {
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void closeLibrary(void *library) { FreeLibrary(static_cast<HMODULE>(library)); }
#else
void *openLibrary(const std::filesystem::path &path, std::string &error) {
    // Every symbol resolved now, so a module with an unresolved reference fails here.
    void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        // dlerror may return null, so its result is tested before it is used as text.
        const char *reason = dlerror();
        // The loader's text names the file as it is.
        error = reason != nullptr ? text::visible(reason) : "dlopen failed";
    }
    return library;
}
void *findSymbol(void *library, const char *name) { return dlsym(library, name); }
void closeLibrary(void *library) { dlclose(library); }
#endif

}  // namespace

LoadedModule::LoadedModule(const std::filesystem::path &path) : path_(path) {
    const std::string where = text::visible(path) + ": ";
    std::string error;
    // By its full path: a bare name would go to the loader's search path and could load
    // another file of the same name.
    std::error_code noDirectory;
    // If the absolute path cannot be formed, the path is used as it was given.
    const std::filesystem::path full = std::filesystem::absolute(path, noDirectory);
    library_ = openLibrary(noDirectory ? path : full, error);
    if (library_ == nullptr) {
        throw ModuleError(ModuleError::Stage::Open, where + "cannot be opened: " + error);
    }
    // The destructor does not run when a constructor throws, so the handler below has to undo the
    // work itself.
    try {
        // The descriptor lies inside the library, so this pointer is good only while the library
        // stays open.
        descriptor_ = static_cast<const QbModuleDescriptor *>(findSymbol(library_, QB_MODULE_DESCRIPTOR_SYMBOL));
        if (descriptor_ == nullptr) {
            throw ModuleError(ModuleError::Stage::Descriptor, where + "exports no " QB_MODULE_DESCRIPTOR_SYMBOL);
        }
        if (descriptor_->syncWord != QB_MODULE_SYNC_WORD) {
            throw ModuleError(ModuleError::Stage::Descriptor,
                              where + "the descriptor's synchronisation word is " + hex(descriptor_->syncWord));
        }
        if (descriptor_->version != QB_MODULE_VERSION) {
            throw ModuleError(ModuleError::Stage::Descriptor,
                              where + "the descriptor's interface version is " + std::to_string(descriptor_->version));
        }
        if (descriptor_->machine != QB_MODULE_MACHINE) {
            throw ModuleError(ModuleError::Stage::Descriptor,
                              where + "the descriptor's machine type is " + hex(descriptor_->machine));
        }
        // The calls to startup and shutdown and the walk through the servers test none of these
        // for null again.
        if (descriptor_->startup == nullptr || descriptor_->shutdown == nullptr || descriptor_->servers == nullptr) {
            throw ModuleError(ModuleError::Stage::Descriptor,
                              where + "the descriptor lacks its startup, shutdown or server list");
        }
        token_ = descriptor_->startup();
        if (token_ == nullptr) {
            throw ModuleError(ModuleError::Stage::Startup, where + "startup returned a null token");
        }
        for (int i = 0;; ++i) {
            if (i == kMaxServers) {
                throw ModuleError(ModuleError::Stage::Registry, where + "the server list has no end record");
            }
            const QbServerRecord &server = descriptor_->servers[i];
            // Only a record with all four fields null ends the list. One that has nothing but tags
            // is malformed and fails the next test.
            if (server.className == nullptr && server.name == nullptr && server.activate == nullptr &&
                server.tags == nullptr) {
                break;
            }
            if (server.className == nullptr || server.name == nullptr || server.activate == nullptr) {
                throw ModuleError(ModuleError::Stage::Registry, where + "server record " + std::to_string(i) +
                                                                    " lacks its class, name or activation");
            }
            // The names are copied, but activate still points into the library and must not be
            // called after unloading.
            CommandRecord command{server.className, server.name, server.activate, {}};
            // A null tag list is allowed and gives a command without tags.
            for (int t = 0; server.tags != nullptr; ++t) {
                if (t == kMaxTags) {
                    throw ModuleError(ModuleError::Stage::Registry,
                                      where + "the tag list of " + command.name + " has no end entry");
                }
                const QbTagEntry &tag = server.tags[t];
                // Both fields must be empty to end the list: a null text with code 5 is kept as a
                // tag with empty text.
                if (tag.text == nullptr && tag.code == 0) {
                    break;
                }
                command.tags.push_back({tag.text != nullptr ? tag.text : "", tag.code});
            }
            commands_.push_back(std::move(command));
        }
    } catch (...) {
        // A token exists only if startup succeeded. Shutdown comes before closing because its code
        // is in the library.
        if (token_ != nullptr) {
            descriptor_->shutdown(token_);
        }
        closeLibrary(library_);
        throw;
    }
}

LoadedModule::~LoadedModule() {
    descriptor_->shutdown(token_);
    closeLibrary(library_);
}

// The first match wins when names repeat. The pointer stays good as long as this object, whose
// list is not changed after construction.
const CommandRecord *LoadedModule::find(std::string_view name) const {
    const auto found = std::find_if(commands_.begin(), commands_.end(), [&](const auto &c) { return c.name == name; });
    return found != commands_.end() ? &*found : nullptr;
}

}  // namespace quorbel::standin
