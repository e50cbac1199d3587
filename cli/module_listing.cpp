// quorbel-host list: the module's descriptor and its registry.
#include "cli/module_listing.h"

#include <cstdio>
#include <sstream>

#include "cli/json.h"

namespace quorbel::cli {

namespace {

// Reports a loaded module as text or JSON: its descriptor first, then the registered commands with
// their tags. In the text, hex gives the synchronisation word, machine and tag codes a fixed width
// of eight digits, so 26 becomes 0x0000001a; the JSON hands the same values to the writer as
// numbers. The module is only read.
std::string hex(std::uint32_t value) {
    char text[16];
    static_cast<void>(std::snprintf(text, sizeof text, "0x%08x", value));
    return text;
}

}  // namespace

std::string describeModule(const standin::LoadedModule &module, bool json) {
    const QbModuleDescriptor &descriptor = module.descriptor();
    if (!json) {
        std::ostringstream text;
        text << module.path().string() << ": synchronisation word " << hex(descriptor.syncWord) << ", version "
             << descriptor.version << ", machine " << hex(descriptor.machine) << '\n';
        for (const standin::CommandRecord &command : module.commands()) {
            // A command and its tags share one line; a command without tags ends after its class
            // name.
            text << "  " << command.name << " (" << command.className << ")";
            for (const standin::TagRecord &tag : command.tags) {
                text << "  " << hex(tag.code) << " \"" << tag.text << "\"";
            }
            text << '\n';
        }
        return text.str();
    }
    JsonWriter writer;
    {
        // The braces destroy commands and then out before document() is called.
        JsonWriter::Object out = writer.object();
        out.field("schema", kJsonSchema).field("module", module.path().string());
        out.field("syncWord", descriptor.syncWord).field("version", descriptor.version);
        out.field("machine", descriptor.machine);
        JsonWriter::Array commands = out.array("commands");
        for (const standin::CommandRecord &command : module.commands()) {
            // entry and tags live for one pass of the loop, so both are gone before the next
            // command's object is opened.
            JsonWriter::Object entry = commands.object();
            entry.field("name", command.name).field("class", command.className);
            JsonWriter::Array tags = entry.array("tags");
            for (const standin::TagRecord &tag : command.tags) {
                tags.object().field("text", tag.text).field("code", tag.code);
            }
        }
    }
    return writer.document();
}

}  // namespace quorbel::cli
