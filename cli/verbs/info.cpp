// quorbel-host info: a mesh file's format, layers, selection sets and bounding box.
#include <array>
#include <memory>

#include "cli/exit_status.h"
#include "cli/mesh_info.h"
#include "cli/verbs/options.h"
#include "cli/verbs/verb.h"

namespace quorbel::cli::verbs {

namespace {

struct InfoOptions {
    std::string file;
    std::string format;
    std::string inputLimit;
    std::string json;
};

constexpr std::array kInfoInputs = {InputOption{Input::Format, "--format"},
                                    InputOption{Input::InputLimit, "--input-limit"}};

int info(const InfoOptions &options) {
    const std::filesystem::path file = pathArgument(options.file);
    // A mesh file's size is known before it is read, and the mesh is what info reads.
    if (!options.inputLimit.empty() && !isStandardStream(file)) {
        throw UsageError("--input-limit: there is no standard input (-) to bound");
    }
    OutputSet files = reportFiles(
        options.json,
        {{file, isStandardStream(file) ? "standard input, which holds the mesh (-)" : "the mesh file (FILE)"}});
    const meshio::MeshFile mesh = namingOptions(
        kInfoInputs, [&] { return readMesh(file, parseFormat(options.format), inputLimit(options.inputLimit)); });
    // The JSON holds the name as it is; its own escapes keep it one line.
    const std::string name = options.json.empty() || isStandardStream(file) ? meshName(file) : file.string();
    writeReport(files, describeMesh(mesh, name, !options.json.empty()), options.json);
    return kExitDone;
}

}  // namespace

Run setupInfo(CLI::App &verb, const Context & /*context*/) {
    auto options = std::make_shared<InfoOptions>();
    meshFile(verb.add_option("FILE", options->file, "the mesh file, or - for standard input"))->required();
    once(verb.add_option("--format", options->format, "the format of standard input, or of FILE"))
        ->check(CLI::IsMember({"obj", "lwo"}).description(""))
        ->type_name("obj|lwo");
    addInputLimit(verb, options->inputLimit, false);
    addJson(verb, options->json);
    return [options] { return info(*options); };
}

}  // namespace quorbel::cli::verbs
