// Loading a built module the way the host does: open the file, read its descriptor,
// check it, call startup, list its commands; shutdown and close on unload.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "interface/host_api.h"

namespace quorbel::standin {

// A module that cannot be opened or whose descriptor the host rejects.
class ModuleError : public std::runtime_error {
  public:
    // How far loading got.
    enum class Stage {
        Open,        // the file did not open, or a reference in it did not resolve
        Descriptor,  // no descriptor, or one with another synchronisation word, version or machine
        Startup,     // startup gave no token
        Registry,    // the list of commands is malformed
    };
    ModuleError(Stage stage, const std::string &what) : std::runtime_error(what), stage_(stage) {}
    Stage stage() const { return stage_; }

  private:
    Stage stage_;
};

struct TagRecord {
    std::string text;
    std::uint32_t code;
};

struct CommandRecord {
    std::string className;
    std::string name;
    QbActivation activate;
    std::vector<TagRecord> tags;
};

class LoadedModule {
  public:
    // Throws ModuleError naming the file and what is wrong with it.
    explicit LoadedModule(const std::filesystem::path &path);
    ~LoadedModule();
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    const std::filesystem::path &path() const { return path_; }
    const QbModuleDescriptor &descriptor() const { return *descriptor_; }
    void *token() const { return token_; }

    // The registry, in the order the module lists it.
    const std::vector<CommandRecord> &commands() const { return commands_; }
    // Null when the module has no command of that name.
    const CommandRecord *find(std::string_view name) const;

  private:
    std::filesystem::path path_;
    void *library_ = nullptr;
    const QbModuleDescriptor *descriptor_ = nullptr;
    void *token_ = nullptr;
    std::vector<CommandRecord> commands_;
};

}  // namespace quorbel::standin
