// quorbel-host panel: a command's option panel, its controls, items, values and keys.
#include <memory>
#include <optional>

#include "cli/exit_status.h"
#include "cli/panel_discovery.h"
#include "cli/verbs/options.h"
#include "cli/verbs/verb.h"

namespace quorbel::cli::verbs {

namespace {

// The options as typed. The parser writes into these fields through references, so the object must
// stay in place until the verb has run.
struct PanelOptions {
    std::string command;
    std::string module;
    std::string json;
};

// The report's file is checked against the module before the module is loaded. A command without a
// panel is an answer, not an error: the report says so and the exit status is still kExitDone.
int panel(const PanelOptions &options, const Context &context) {
    const std::filesystem::path module = context.module(options.module);
    OutputSet files = reportFiles(options.json, {{module, "the module (--module)"}});
    const standin::LoadedModule loaded(module);
    const std::optional<PanelInfo> found = discoverPanel(loaded, options.command, true);
    writeReport(files,
                !options.json.empty() ? panelJson(found, options.command)
                : found               ? describePanel(*found)
                                      : options.command + " shows no panel\n",
                options.json);
    return kExitDone;
}

}  // namespace

Run setupPanel(CLI::App &verb, const Context &context) {
    // Shared, because setupPanel() returns before the options are parsed; the returned function
    // keeps them alive. The context is held by reference and must outlive that function.
    auto options = std::make_shared<PanelOptions>();
    verb.add_option("COMMAND", options->command, "the command's name, as list shows it")->required();
    addJson(verb, options->json);
    addModule(verb, options->module);
    return [options, &context] { return panel(*options, context); };
}

}  // namespace quorbel::cli::verbs
