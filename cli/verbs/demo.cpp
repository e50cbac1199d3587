// quorbel-host demo: every command on the shipped examples, with pictures.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "cli/demo_scenarios.h"
#include "cli/verbs/options.h"
#include "cli/verbs/verb.h"

namespace quorbel::cli::verbs {

namespace {

struct DemoOptions {
    std::string out = "demo";
    std::string examples;  // "" to look for them where they are shipped
    std::string module;
};

// Where the demo looks for its examples: the folder shipped beside the tool, an
// install's share/quorbel, then, in a native build, the source tree's, so that the build
// tree's tool finds them too.
std::vector<std::filesystem::path> examplePlaces(const std::filesystem::path &toolDirectory) {
    std::vector<std::filesystem::path> places{toolDirectory / "examples",
                                              toolDirectory.parent_path() / "share" / "quorbel" / "examples"};
#if defined(QUORBEL_SOURCE_EXAMPLES_DIR)
    places.emplace_back(QUORBEL_SOURCE_EXAMPLES_DIR);
#endif
    return places;
}

// The runs' inputs are the scenarios' own, told as a run's options; the folders are the
// demo's.
constexpr auto kDemoInputs = [] {
    std::array<InputOption, kRunInputs.size() + 2> inputs{InputOption{Input::OutputFolder, "--out"},
                                                          InputOption{Input::Examples, "--examples"}};
    std::copy(kRunInputs.begin(), kRunInputs.end(), inputs.begin() + 2);
    return inputs;
}();

int demo(const DemoOptions &options, const Context &context) {
    const standin::LoadedModule loaded(context.module(options.module));
    return namingOptions(kDemoInputs, [&] {
        const std::filesystem::path examples = options.examples.empty()
                                                   ? findExamples(examplePlaces(context.toolDirectory))
                                                   : pathArgument(options.examples);
        const std::filesystem::path out = pathArgument(options.out);
        const std::vector<DemoPicture> pictures = demoPictures(loaded, examples, out);
        MadeFolder folder(out);
        // Every picture is checked before any command runs, and all are put in place
        // together once every command has run.
        OutputSet files;
        files.reads(loaded.path(), "the module (--module)");
        for (const DemoPicture &picture : pictures) {
            files.reads(picture.mesh, "the example " + picture.example + " (--examples)");
            files.writes("--out", picture.picture);
        }
        files.check();
        const int status = runDemo(loaded, examples, out, files);
        folder.keep();
        return status;
    });
}

}  // namespace

Run setupDemo(CLI::App &verb, const Context &context) {
    auto options = std::make_shared<DemoOptions>();
    once(verb.add_option("--out", options->out, "the folder for the pictures (default: demo)"))->type_name("DIR");
    once(verb.add_option("--examples", options->examples,
                         "the folder of the examples (default: the examples folder beside the tool)"))
        ->type_name("DIR");
    addModule(verb, options->module);
    return [options, &context] { return demo(*options, context); };
}

}  // namespace quorbel::cli::verbs
