// The options several verbs share.
#include "cli/verbs/options.h"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "meshio/read_file.h"

namespace quorbel::cli::verbs {

// Cuts the type name at each bar. A type name without a bar, such as FILE, is a placeholder and
// gives an empty list.
std::vector<std::string> valueWords(const CLI::Option &option) {
    const std::string type = option.get_type_name();
    std::vector<std::string> words;
    if (type.find('|') == std::string::npos) {
        return words;
    }
    for (std::size_t from = 0; from <= type.size();) {
        // Past the last bar, find() gives npos and min() turns it into the size, so the last word
        // is still taken. For "obj|lwo", size 7, the bars are 3 and 7 and `from` goes 0, 4, 8,
        // which ends the loop.
        const std::size_t bar = std::min(type.find('|', from), type.size());
        std::string word = type.substr(from, bar - from);
        // Digits are not capitals, so "2000" is kept and "N" dropped. An empty word passes
        // all_of() and is dropped too.
        if (!std::all_of(word.begin(), word.end(),
                         [](char c) { return std::isupper(static_cast<unsigned char>(c)); })) {
            words.push_back(std::move(word));
        }
        from = bar + 1;
    }
    return words;
}

void addModule(CLI::App &verb, std::string &module) {
    once(verb.add_option("--module", module, "the module to load (default: Quorbel.p beside the tool)"))
        ->type_name("FILE");
}

void addJson(CLI::App &verb, std::string &json) {
    once(verb.add_flag("--json{-}", json,
                       "print the report as one JSON object (docs/json.md); --json=FILE, or --json NAME.json, "
                       "writes it to the file"));
}

void addInputLimit(CLI::App &verb, std::string &inputLimit, bool lists) {
    once(verb.add_option("--input-limit", inputLimit,
                         std::string("the most bytes read of standard input") + (lists ? " and of an @FILE list" : "") +
                             " (default 4294967296, 4 GiB)"))
        ->type_name("BYTES");
}

std::uint64_t inputLimit(const std::string &given) {
    if (given.empty()) {
        return meshio::kStreamLimit;
    }
    // The lower bound is 1, so a limit of 0 is refused rather than read as no limit.
    return parseNumber<std::uint64_t>("--input-limit", given, 1, std::uint64_t{1} << 62, "a count of bytes from 1");
}

OutputSet reportFiles(const std::string &json,
                      const std::vector<std::pair<std::filesystem::path, std::string>> &reads) {
    OutputSet files;
    for (const auto &[path, what] : reads) {
        files.reads(path, what);
    }
    // "-" is standard output, not a file, so nothing is declared for it.
    if (!json.empty() && json != "-") {
        files.writes("--json", pathArgument(json), OutputSet::Kind::Report);
    }
    files.check();
    return files;
}

void writeReport(OutputSet &files, const std::string &text, const std::string &jsonTarget) {
    if (jsonTarget.empty() || jsonTarget == "-") {
        files.report(text);
    } else {
        // The path is made from the text just as reportFiles() makes it, so both name the same
        // file.
        files.put(pathArgument(jsonTarget), text);
    }
    files.commit();
}

}  // namespace quorbel::cli::verbs
