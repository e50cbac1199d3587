// quorbel-host list: the module's descriptor and its commands.
#include <memory>

#include "cli/exit_status.h"
#include "cli/module_listing.h"
#include "cli/verbs/options.h"
#include "cli/verbs/verb.h"

namespace quorbel::cli::verbs {

namespace {

// Prints the module's description as text or, with the JSON option, as JSON, by settling the
// module's path, preparing the report's files, loading the module and writing the report.
struct ListOptions {
    std::string module;
    std::string json;
};

int list(const ListOptions &options, const Context &context) {
    const std::filesystem::path module = context.module(options.module);
    OutputSet files = reportFiles(options.json, {{module, "the module (--module)"}});
    const standin::LoadedModule loaded(module);
    writeReport(files, describeModule(loaded, !options.json.empty()), options.json);
    return kExitDone;
}

}  // namespace

Run setupList(CLI::App &verb, const Context &context) {
    auto options = std::make_shared<ListOptions>();
    addJson(verb, options->json);
    addModule(verb, options->module);
    // The shared options outlive setupList, as parsing fills them later; context is held by
    // reference and must outlive the returned Run.
    return [options, &context] { return list(*options, context); };
}

}  // namespace quorbel::cli::verbs
