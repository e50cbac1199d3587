// The validator's parts: the export reader on real and damaged files, the cases it draws
// from a seed, and the verdicts that cross the pipe from a case's child process.
#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "validator/cases.h"
#include "validator/checks.h"
#include "validator/exports.h"

namespace {

using namespace quorbel::validator;
namespace standin = quorbel::standin;

std::string slurp(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(ExportedNames, OfTheBuiltModuleAreTheDescriptorAlone) {
    const Exports exports = exportedNames(std::filesystem::path(QUORBEL_MODULE_PATH));
    EXPECT_EQ(exports.error, "");
    EXPECT_EQ(exports.names, std::vector<std::string>{"_mod_descrip"});
}

TEST(ExportedNames, SeeANameTheLoaderWouldNotBeAskedFor) {
    const Exports exports = exportedNames(std::filesystem::path(QUORBEL_BROKEN_MODULE_PATH));
    EXPECT_EQ(exports.error, "");
    const std::set<std::string> names(exports.names.begin(), exports.names.end());
    EXPECT_EQ(names, (std::set<std::string>{"_mod_descrip", "brokenExtraExport"}));
}

TEST(ExportedNames, OfADamagedFileAreAnErrorNotACrash) {
    const std::string module = slurp(QUORBEL_MODULE_PATH);
    ASSERT_GT(module.size(), 4096u);
    const struct {
        const char *name;
        std::string bytes;
    } rows[] = {
        {"empty", ""},
        {"text", "not a module at all"},
        {"ELF magic alone",
         "\x7F"
         "ELF"},
        {"MZ magic alone", "MZ"},
        {"PE header offset past the end", std::string("MZ") + std::string(58, '\0') + "\xFF\xFF\xFF\x7F"},
        {"first kilobyte", module.substr(0, 1024)},
    };
    for (const auto &row : rows) {
        const Exports exports = exportedNames(row.bytes);
        EXPECT_NE(exports.error, "") << row.name;
        EXPECT_TRUE(exports.names.empty()) << row.name;
    }
    // Every cut of the real file either fails or finds nothing but the real names.
    for (std::size_t size = 0; size < module.size(); size += 1 + size / 3) {
        const Exports exports = exportedNames(module.substr(0, size));
        for (const std::string &name : exports.names) {
            EXPECT_EQ(name, "_mod_descrip") << "cut at " << size;
        }
    }
    EXPECT_EQ(exportedNames(std::filesystem::path("/nonexistent/module.p")).error, "cannot be read");
}

TEST(ExportedNames, OfAFileWithScrambledTablesAreAnErrorNotACrash) {
    const std::string module = slurp(QUORBEL_MODULE_PATH);
    // Overwrite each 8-byte word of the headers in turn with bytes that point far away.
    for (std::size_t at = 4; at + 8 <= 512; at += 8) {
        for (const char fill : {'\xFF', '\x7F'}) {
            std::string damaged = module;
            std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(at), 8, fill);
            const Exports exports = exportedNames(damaged);
            EXPECT_TRUE(exports.error.empty() || exports.names.empty()) << "word at " << at;
        }
    }
}

std::string bitsOf(const Case &c) {
    std::ostringstream text;
    text << describeCase(c);
    for (const standin::Position &p : c.points) {
        for (const double v : p) {
            text << ' ' << std::bit_cast<std::uint64_t>(v);
        }
    }
    for (const int point : c.selectedPoints) {
        text << " s" << point;
    }
    return text.str();
}

TEST(Cases, AreAFunctionOfSeedCommandAndIndex) {
    for (int index = 0; index < 50; ++index) {
        EXPECT_EQ(bitsOf(makeCase(7, "SetDivAngle", index)), bitsOf(makeCase(7, "SetDivAngle", index))) << index;
    }
    int differing = 0;
    for (int index = 0; index < 50; ++index) {
        const std::string base = bitsOf(makeCase(7, "SetDivAngle", index));
        differing += base != bitsOf(makeCase(8, "SetDivAngle", index)) ? 1 : 0;
        differing += base != bitsOf(makeCase(7, "GetAngle", index)) ? 1 : 0;
        differing += base != bitsOf(makeCase(7, "SetDivAngle", index + 1)) ? 1 : 0;
    }
    EXPECT_GT(differing, 140);
}

TEST(Cases, AreSelfConsistent) {
    for (int index = 0; index < 500; ++index) {
        const Case c = makeCase(3, "GetLength", index);
        const auto inRange = [](int i, std::size_t size) { return i >= 0 && static_cast<std::size_t>(i) < size; };
        const std::set<int> distinct(c.selectedPoints.begin(), c.selectedPoints.end());
        EXPECT_EQ(distinct.size(), c.selectedPoints.size()) << index;
        for (const int point : c.selectedPoints) {
            EXPECT_TRUE(inRange(point, c.points.size())) << index;
        }
        for (const PolygonCase &polygon : c.polygons) {
            for (const int point : polygon.points) {
                EXPECT_TRUE(inRange(point, c.points.size())) << index;
            }
        }
        for (const auto &[first, second] : c.edges) {
            EXPECT_TRUE(inRange(first, c.points.size()) && inRange(second, c.points.size())) << index;
        }
        for (const int polygon : c.selectedPolygons) {
            EXPECT_TRUE(inRange(polygon, c.polygons.size())) << index;
        }
        for (const int edge : c.selectedEdges) {
            EXPECT_TRUE(inRange(edge, c.edges.size())) << index;
        }
    }
}

// The hostile input the validator promises to try, all of it within a run of ordinary
// length.
TEST(Cases, CoverTheHostileInputWithinTwoThousandRuns) {
    std::map<std::size_t, int> smallSelections;
    std::set<std::string> layouts;
    std::set<int> modes;
    std::set<unsigned> builds;
    std::set<std::uint32_t> polygonTypes;
    std::set<standin::Service> withdrawn;
    int large = 0;
    int fewerCounted = 0;
    int moreCounted = 0;
    int nonFiniteFields = 0;
    int cancels = 0;
    int extremes = 0;
    for (int index = 0; index < 2000; ++index) {
        const Case c = makeCase(11, "SetQuorbel", index);
        const std::size_t selected = c.selectedPoints.size();
        if (selected <= 5) {
            ++smallSelections[selected];
        }
        large += selected >= 10000 ? 1 : 0;
        layouts.insert(c.layout);
        modes.insert(c.selectionMode);
        builds.insert(c.build);
        for (const PolygonCase &polygon : c.polygons) {
            polygonTypes.insert(polygon.type);
        }
        if (c.withdrawn) {
            withdrawn.insert(*c.withdrawn);
        }
        if (c.reportedCounts[0]) {
            fewerCounted += *c.reportedCounts[0] < static_cast<int>(selected) ? 1 : 0;
            moreCounted += *c.reportedCounts[0] > static_cast<int>(selected) ? 1 : 0;
        }
        nonFiniteFields +=
            c.panelScript.find("nan") != std::string::npos || c.panelScript.find("inf") != std::string::npos ? 1 : 0;
        cancels += c.panelScript.find("cancel") != std::string::npos ? 1 : 0;
        for (const standin::Position &p : c.points) {
            extremes += std::any_of(p.begin(), p.end(),
                                    [](double v) { return std::fpclassify(v) == FP_SUBNORMAL || std::abs(v) >= 1e300; })
                            ? 1
                            : 0;
        }
    }
    for (std::size_t size = 0; size <= 5; ++size) {
        EXPECT_GT(smallSelections[size], 20) << size << " points selected";
    }
    EXPECT_GT(large, 0);
    EXPECT_EQ(layouts.size(), 10u);
    EXPECT_EQ(modes.size(), 5u);  // the four modes and one the host does not know
    EXPECT_GE(builds.size(), 4u);
    EXPECT_EQ(polygonTypes.size(), 5u);
    EXPECT_EQ(withdrawn.size(), standin::kAllServices.size());
    EXPECT_GT(fewerCounted, 0);
    EXPECT_GT(moreCounted, 0);
    EXPECT_GT(nonFiniteFields, 0);
    EXPECT_GT(cancels, 0);
    EXPECT_GT(extremes, 0);
}

TEST(Verdicts, CrossThePipeUnchanged) {
    Verdict verdict;
    verdict.exercised = {true, false, true, true, false, false, true, true};
    verdict.findings = {{Check::Moves, "point 3 moved to (nan, 0, 0)"},
                        {Check::Edits, "an edit\nwith a newline in its text"},
                        {Check::Robustness, ""}};
    const std::optional<Verdict> back = decodeVerdict(encodeVerdict(verdict));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->exercised, verdict.exercised);
    ASSERT_EQ(back->findings.size(), 3u);
    EXPECT_EQ(back->findings[0].check, Check::Moves);
    EXPECT_EQ(back->findings[0].text, "point 3 moved to (nan, 0, 0)");
    EXPECT_EQ(back->findings[1].text, "an edit with a newline in its text");
    EXPECT_EQ(back->findings[2].check, Check::Robustness);

    const std::optional<Verdict> empty = decodeVerdict(encodeVerdict(Verdict{}));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->findings.empty());
}

// What a child that died half way through writing leaves: never read as a clean verdict.
TEST(Verdicts, ThatArriveDamagedAreRejected) {
    Verdict verdict;
    verdict.findings = {{Check::Panels, "a control touched after destroy"}};
    const std::string whole = encodeVerdict(verdict);
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_FALSE(decodeVerdict(whole.substr(0, size)).has_value()) << "cut at " << size;
    }
    for (const char *text : {"exercised 1111\nend\n", "exercised 11111111\nsideways a check of no name\nend\n",
                             "exercised 11111111\nmoves\nend\n", "end\n", "exercised 11111111\n"}) {
        EXPECT_FALSE(decodeVerdict(text).has_value()) << text;
    }
}

}  // namespace
