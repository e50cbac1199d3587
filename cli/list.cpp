// quorbel-host list: the module's descriptor and its registry.
#include <cstdio>
#include <sstream>

#include "cli/json.h"
#include "cli/tool.h"

namespace quorbel::cli {

namespace {

// Pads to eight digits, so that codes line up and compare by eye: 0x1234 becomes "0x00001234".
// Those ten characters and the closing null fit the buffer.
std::string hex(std::uint32_t value) {
    char text[16];
    static_cast<void>(std::snprintf(text, sizeof text, "0x%08x", value));
    return text;
}

}  // namespace

// Both forms tell the descriptor first, then the commands in the order the module gives them.
// Codes and words are hexadecimal in the plain form.
std::string describeModule(const standin::LoadedModule &module, bool json) {
    const QbModuleDescriptor &descriptor = module.descriptor();
    if (!json) {
        std::ostringstream text;
        text << module.path().string() << ": synchronisation word " << hex(descriptor.syncWord) << ", version "
             << descriptor.version << ", machine " << hex(descriptor.machine) << '\n';
        for (const standin::CommandRecord &command : module.commands()) {
            text << "  " << command.name << " (" << command.className << ")";
            // Tags follow on their command's line, so a command without tags ends after its class.
            for (const standin::TagRecord &tag : command.tags) {
                text << "  " << hex(tag.code) << " \"" << tag.text << "\"";
            }
            text << '\n';
        }
        return text.str();
    }
    JsonWriter out;
    out.raw("{").key("schema").integer(kJsonSchema);
    out.raw(",").key("module").string(module.path().string());
    // JSON has no hexadecimal numbers, so this is a plain integer: 0x10 is written as 16.
    out.raw(",").key("syncWord").integer(descriptor.syncWord);
    out.raw(",").key("version").integer(descriptor.version);
    out.raw(",").key("machine").integer(descriptor.machine);
    out.raw(",").key("commands").raw("[");
    // The range loop has no index to tell the first command by, so this flag does, and is cleared
    // once one is written.
    bool first = true;
    for (const standin::CommandRecord &command : module.commands()) {
        out.comma(first).raw("{").key("name").string(command.name);
        out.raw(",").key("class").string(command.className).raw(",").key("tags").raw("[");
        for (std::size_t i = 0; i < command.tags.size(); ++i) {
            out.comma(i == 0).raw("{").key("text").string(command.tags[i].text);
            out.raw(",").key("code").integer(command.tags[i].code).raw("}");
        }
        out.raw("]}");
        first = false;
    }
    out.raw("]}\n");
    return out.text();
}

}  // namespace quorbel::cli
