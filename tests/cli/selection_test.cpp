// The selection lists read against a mesh built here: each list's indices or its error,
// and the crafted files of many layers and sets, which must not cost the square of their
// size.
#include "cli/selection.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <variant>
#include <vector>

#include "cli/list_items.h"
#include "cli/usage_error.h"
#include "cli/verbs/option_names.h"
#include "tests/cli/tool_fixture.h"
#include "tests/meshio/lwo2_builder.h"
#include "text/visible.h"

namespace quorbel::cli {
namespace {

namespace lwo2 = meshio::test::lwo2;
namespace fs = std::filesystem;

// Six points in layer 0 and three in layer 5; a quad 0-1-2-3 and a line 3-4 in layer 0,
// a triangle 6-7-8 in layer 5; set "ends" of points 0 and 4.
meshio::MeshFile layeredMesh() {
    const std::vector<lwo2::Point> six = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 2, 0}, {0, 3, 0}};
    const std::vector<lwo2::Point> three = {{5, 0, 0}, {6, 0, 0}, {6, 1, 0}};
    return meshio::MeshFile::parse(lwo2::form(lwo2::layr(0) + lwo2::pnts(six) + lwo2::pols("FACE", {{{0, 1, 2, 3}}}) +
                                              lwo2::pols("CURV", {{{3, 4}}}) + lwo2::pick("ends", {0, 4}) +
                                              lwo2::layr(5) + lwo2::pnts(three) + lwo2::pols("FACE", {{{0, 1, 2}}})),
                                   meshio::Format::Lwo2, "mesh.lwo");
}

// The host's indices, or the error's text as run tells it.
using Result = std::variant<std::vector<int>, std::string>;

template <class Parse>
Result resultOf(Parse parse) {
    try {
        return verbs::namingOptions(verbs::kRunInputs, parse);
    } catch (const UsageError &error) {
        return std::string(error.what());
    }
}

std::vector<int> flattened(const std::vector<std::pair<int, int>> &edges) {
    std::vector<int> points;
    for (const auto &[a, b] : edges) {
        points.push_back(a);
        points.push_back(b);
    }
    return points;
}

// The polygons of the chosen layers, as the host numbers them.
meshio::PolygonArrays hostPolygons(const meshio::MeshFile &file, const LayerView &view) {
    if (view.whole) {
        return file.polygonArrays();
    }
    meshio::PolygonArrays polygons;
    for (std::size_t h = 0; h < view.hostCount(true); ++h) {
        const auto p = static_cast<std::size_t>(view.fileIndex(static_cast<int>(h), true));
        std::vector<int> corners(file.polygonArrays().pointsOf(p),
                                 file.polygonArrays().pointsOf(p) + file.polygonArrays().pointCount(p));
        for (int &corner : corners) {
            corner = view.hostIndex(corner, false);
        }
        polygons.add(file.polygonArrays().types[p], corners.data(), corners.size());
    }
    return polygons;
}

TEST(SelectionList, GivesTheHostsIndicesOrStopsAtTheFirstFault) {
    const meshio::MeshFile file = layeredMesh();
    using Ints = std::vector<int>;
    const struct {
        const char *option;  // --select, --select-polygons or --select-edges
        const char *layers;  // --layer, or "" for every layer
        const char *list;
        Result expected;
    } rows[] = {
        {"--select", "", "0, 2-4", Ints{0, 2, 3, 4}},
        {"--select", "", "4-2", Ints{4, 3, 2}},
        {"--select", "", "all", Ints{0, 1, 2, 3, 4, 5, 6, 7, 8}},
        // The host numbers the chosen layers' points alone.
        {"--select", "5", "8,6", Ints{2, 0}},
        {"--select", "5", "all", Ints{0, 1, 2}},
        {"--select", "", "0,1,0", std::string("--select: point 0 is given twice")},
        {"--select", "", "1-3,2", std::string("--select: point 2 is given twice")},
        // Every later item repeats: the list stops at the first, holding no more than the mesh.
        {"--select", "", "all,all,all,all,all,all", std::string("--select: point 0 is given twice")},
        {"--select", "", "8-0,0-8,0-8", std::string("--select: point 0 is given twice")},
        // A fault in the list before the repeat is the one told.
        {"--select", "5", "0,0", std::string("--select: point 0 is in layer 0 of mesh.lwo, which --layer leaves out")},
        {"--select", "", "9", std::string("--select: point index 9 is out of range (mesh.lwo has 9 points)")},
        {"--select", "", "0,x", std::string("--select: \"x\" is not an index from 0")},
        {"--select", "", "", std::string("--select: \"\" is not an index from 0")},
        {"--select-polygons", "", "2,0", Ints{2, 0}},
        {"--select-polygons", "", "all,0", std::string("--select-polygons: polygon 0 is given twice")},
        {"--select-polygons", "0", "2",
         std::string("--select-polygons: polygon 2 is in layer 5 of mesh.lwo, which --layer leaves out")},
        {"--select-edges", "", "1-0,3-4,8-6", Ints{1, 0, 3, 4, 8, 6}},
        {"--select-edges", "5", "7-8", Ints{1, 2}},
        {"--select-edges", "", "0-2", std::string("--select-edges: 0-2 is no side of any polygon of mesh.lwo")},
        {"--select-edges", "", "0-1,1-2,1-0", std::string("--select-edges: edge 0-1 is given twice (as 1-0)")},
        // The lowest repeated edge is told, whatever the order of the repeats.
        {"--select-edges", "", "2-3,3-2,0-1,0-1", std::string("--select-edges: edge 0-1 is given twice")},
        // Eight sides in all: the ninth edge is a repeat, and no more are held.
        {"--select-edges", "", "0-1,1-2,2-3,3-0,3-4,6-7,7-8,8-6,0-1,1-2,2-3,3-0,3-4,6-7,7-8,8-6,0-1",
         std::string("--select-edges: edge 0-1 is given twice")},
        // An item wrong in itself is told even past what is held.
        {"--select-edges", "", "0-1,1-2,2-3,3-0,3-4,6-7,7-8,8-6,0-1,4-9",
         std::string("--select-edges: point index 9 is out of range (mesh.lwo has 9 points)")},
        {"--select-edges", "5", "6-7,0-1",
         std::string("--select-edges: 0-1 is no side of any polygon in the layers of mesh.lwo that --layer chose")},
        {"--select-edges", "", "3", std::string("--select-edges: \"3\" is not an edge A-B")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.option) + " " + row.list + " --layer " + row.layers);
        const std::optional<std::string> layers =
            *row.layers != '\0' ? std::optional<std::string>(row.layers) : std::nullopt;
        const Result result = resultOf([&]() -> std::vector<int> {
            const LayerView view = chooseLayers(file, layers, "mesh.lwo");
            const std::string option = row.option;
            if (option == "--select-edges") {
                return flattened(
                    parseEdges(row.list, meshio::kStreamLimit, file, "mesh.lwo", hostPolygons(file, view), view));
            }
            return parseIndices(row.list, meshio::kStreamLimit, file, "mesh.lwo", view, option == "--select-polygons");
        });
        EXPECT_EQ(result, row.expected);
    }
}

class SelectionListFile : public test::ScratchTest {
  protected:
    SelectionListFile() : ScratchTest("quorbel-selection-") {}

    // The list `bytes` as an @FILE, read as --select or --select-edges reads it.
    Result read(const char *option, const std::string &bytes, std::uint64_t limit = meshio::kStreamLimit) const {
        const fs::path path = file("list.txt");
        std::ofstream(path, std::ios::binary) << bytes;
        const meshio::MeshFile mesh = layeredMesh();
        const LayerView view = chooseLayers(mesh, std::nullopt, "mesh.lwo");
        return resultOf([&]() -> std::vector<int> {
            if (std::string_view(option) == "--select-edges") {
                return flattened(
                    parseEdges("@" + path.string(), limit, mesh, "mesh.lwo", hostPolygons(mesh, view), view));
            }
            return parseIndices("@" + path.string(), limit, mesh, "mesh.lwo", view, false);
        });
    }
};

// The file is read through a buffer of a fixed size: an item that runs across its end
// reads as one anywhere, and one longer than what is held is told cut, with its size.
TEST_F(SelectionListFile, ItemsAcrossTheBufferReadWholeAndALongOneIsToldCut) {
    using Ints = std::vector<int>;
    constexpr std::size_t kBuffer = ListItems::kBufferBytes;
    const std::string longItem(kBuffer + 10, 'x');
    const std::string cutItem =
        std::string(text::kMostShown - 1, 'x') + "\xE2\x80\xA6\" (" + std::to_string(longItem.size()) + " bytes)";
    const struct {
        const char *what;
        const char *option;
        std::string bytes;
        Result expected;
    } rows[] = {
        {"an item at the end of the buffer", "--select", std::string(kBuffer - 3, ' ') + "8-6\n0", Ints{8, 7, 6, 0}},
        {"an item one byte past it", "--select", std::string(kBuffer - 2, ' ') + "8-6\n0", Ints{8, 7, 6, 0}},
        {"an item starting past it", "--select", std::string(kBuffer, '\n') + "8-6,0", Ints{8, 7, 6, 0}},
        {"a separator across it", "--select", "1" + std::string(kBuffer * 3, ' ') + "2", Ints{1, 2}},
        {"an item in three buffers", "--select", "0," + std::string(2 * kBuffer, '0') + "5",
         std::string("--select: \"") + std::string(text::kMostShown - 1, '0') + "\xE2\x80\xA6\" (" +
             std::to_string(2 * kBuffer + 1) + " bytes) is not an index from 0"},
        {"a long item", "--select", "0 1\n" + longItem + ",2", "--select: \"" + cutItem + " is not an index from 0"},
        {"a long edge", "--select-edges", "0-1 " + longItem, "--select-edges: \"" + cutItem + " is not an edge A-B"},
        {"only separators", "--select", " ,\r\n\t", std::string("--select: \"\" is not an index from 0")},
        {"empty", "--select", "", std::string("--select: \"\" is not an index from 0")},
        // An edge that is no side is named as the list has it, the list read again.
        {"an edge no side, past the buffer", "--select-edges", "0-1" + std::string(kBuffer - 2, ' ') + "00-02\n",
         std::string("--select-edges: 00-02 is no side of any polygon of mesh.lwo")},
        {"edges across the buffer", "--select-edges", std::string(kBuffer - 2, ' ') + "1-0\n3-4", Ints{1, 0, 3, 4}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(read(row.option, row.bytes), row.expected);
    }
}

// --input-limit bounds a list file: one larger is refused before it is read.
TEST_F(SelectionListFile, AListFileIsReadUpToTheInputLimit) {
    const std::string list = "0,1,2,3\n";
    const std::string name = file("list.txt").string();
    const struct {
        std::uint64_t limit;
        Result expected;
    } rows[] = {
        {list.size() + 1, std::vector<int>{0, 1, 2, 3}},
        {list.size(), std::vector<int>{0, 1, 2, 3}},
        {list.size() - 1, "--select: " + name + ": cannot be read: it holds more than " +
                              std::to_string(list.size() - 1) + " bytes, the most --input-limit lets it be read"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.limit);
        EXPECT_EQ(read("--select", list, row.limit), row.expected);
    }
}

TEST(SelectionList, LayersAndSetsAreFoundByNameOrNumberOrListedAFewDozenAtMost) {
    const meshio::MeshFile file = layeredMesh();
    const struct {
        const char *layers;
        const char *set;
        Result expected;
    } rows[] = {
        {"", "ends", std::vector<int>{0, 4}},
        {"5,0", "ends", std::vector<int>{0, 4}},
        {"9", "ends", std::string("--layer: mesh.lwo has no layer 9 (its layers: 0, 5)")},
        {"5,5", "ends", std::string("--layer: layer 5 is given twice")},
        {"", "end", std::string("--select-set: mesh.lwo has no selection set \"end\" (its sets: \"ends\")")},
        // A control byte in a name is shown, not passed on to the terminal.
        {"", "e\x01nds", std::string("--select-set: mesh.lwo has no selection set \"e\\x01nds\" (its sets: \"ends\")")},
        {"5", "ends",
         std::string("--select-set: selection set \"ends\" has no point in the layers of mesh.lwo that --layer chose")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.set) + " --layer " + row.layers);
        const std::optional<std::string> layers =
            *row.layers != '\0' ? std::optional<std::string>(row.layers) : std::nullopt;
        EXPECT_EQ(
            resultOf([&] { return setPoints(file, row.set, "mesh.lwo", chooseLayers(file, layers, "mesh.lwo")); }),
            row.expected);
    }
}

// 10^5 of each: a look-up or a list of names that walks them all for each would take
// minutes (the test has a time limit of its own, in CMakeLists.txt).
constexpr int kMany = 100000;

TEST(SelectionList, AFileOfManySetsIsSearchedOnceAndItsNamesListedAFewDozenAtMost) {
    std::string chunks = lwo2::layr(0) + lwo2::pnts({{0, 0, 0}});
    for (int i = 0; i < kMany; ++i) {
        chunks += lwo2::pick("set" + std::to_string(i), {0});
    }
    const meshio::MeshFile file = meshio::MeshFile::parse(lwo2::form(chunks), meshio::Format::Lwo2, "sets.lwo");
    const LayerView view = chooseLayers(file, std::nullopt, "sets.lwo");
    EXPECT_EQ(setPoints(file, "set99999", "sets.lwo", view), std::vector<int>{0});
    std::string listed;
    for (int i = 0; i < 32; ++i) {
        listed += (i == 0 ? "\"set" : ", \"set") + std::to_string(i) + "\"";
    }
    EXPECT_EQ(resultOf([&] { return setPoints(file, "nope", "sets.lwo", view); }),
              Result("--select-set: sets.lwo has no selection set \"nope\" (its sets: " + listed + " and " +
                     std::to_string(kMany - 32) + " more)"));
}

TEST(SelectionList, AFileOfManyLayersIsChosenFromByALongListAndItsNumbersListedAFewDozenAtMost) {
    std::string chunks;
    std::string everyOther;
    for (int i = 0; i < kMany; ++i) {
        // Layer numbers are two bytes: past 65535 they repeat, as a crafted file may.
        chunks += lwo2::layr(static_cast<std::uint32_t>(i % 65536)) + lwo2::pnts({{static_cast<float>(i), 0, 0}});
        if (i % 2 == 0 && i < 65536) {
            everyOther += (everyOther.empty() ? "" : ",") + std::to_string(i);
        }
    }
    const meshio::MeshFile file = meshio::MeshFile::parse(lwo2::form(chunks), meshio::Format::Lwo2, "layers.lwo");
    ASSERT_EQ(file.layers().size(), static_cast<std::size_t>(kMany));
    EXPECT_EQ(layerOf(file, kMany - 1, false), (kMany - 1) % 65536);
    const LayerView view = chooseLayers(file, everyOther, "layers.lwo");
    // Each even number below 65536, and again each even one past it that repeats it.
    EXPECT_EQ(view.hostCount(false), static_cast<std::size_t>(65536 / 2 + (kMany - 65536) / 2));
    std::string listed;
    for (int i = 0; i < 32; ++i) {
        listed += (i == 0 ? "" : ", ") + std::to_string(i);
    }
    EXPECT_EQ(resultOf([&] {
                  chooseLayers(file, everyOther + ",70000", "layers.lwo");
                  return std::vector<int>{};
              }),
              Result("--layer: layers.lwo has no layer 70000 (its layers: " + listed + " and " +
                     std::to_string(65536 - 32) + " more)"));
}

}  // namespace
}  // namespace quorbel::cli
