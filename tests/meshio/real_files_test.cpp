// Assimp's test models from several modellers: read as Assimp reads them, written back byte for byte.
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>

#include "interface/host_api.h"
#include "meshio/mesh_file.h"
#include "tests/meshio/lwo2_builder.h"
#include "tests/meshio/support.h"

namespace quorbel::meshio::test {
namespace {

// Runs the mesh reader and writer over sample models found below this folder and checks them in
// three ways. Faces are compared with those Assimp reads from the same file, an untouched mesh
// must be written out with its bytes unchanged, and a mesh with one moved point must differ only
// where that point is stored. For the last check, the tests work out the expected result from the
// original bytes or lines, so the reader under test never judges itself. The file lists pass
// through `present` first, and a test skips when that leaves it nothing.
const fs::path kModels = QUORBEL_ASSIMP_MODELS;

// Different writers: modo's exporter, layered and sub-patch files, vertex colours and
// maps, UV tests.
const char *const kLwo2Files[] = {
    "LWO/LWO2/ModoExport_vertNormals.lwo",
    "LWO/LWO2/Subdivision.lwo",
    "LWO/LWO2/UglyVertexColors.lwo",
    "LWO/LWO2/boxuv.lwo",
    "LWO/LWO2/uvtest.lwo",
    "LWO/LWO2/box_2vc_1unused.lwo",
    "LWO/LWO2/concave_polygon.lwo",
    "LWO/LWO2/hierarchy.lwo",
    "LWO/LWO2/sphere_with_gradient.lwo",
    "LWO/LWO2/shader_test/CellShader.lwo",
    "LWO/LWO2/MappingModes/earth_uv_cylindrical_y.lwo",
};

// Files of one layer, which Assimp's faces should match exactly; in the others the
// first layer's faces are among Assimp's.
bool oneLayer(const std::string &file) { return file.find("hierarchy") == std::string::npos; }

// CRLF and LF files, vertex colours, lines and points, no final newline, odd spacing.
const char *const kObjFiles[] = {
    "OBJ/spider.obj",
    "OBJ/WusonOBJ.obj",
    "OBJ/regr01.obj",
    "OBJ/cube_mtllib_after_g.obj",
    "OBJ/cube_with_vertexcolors.obj",
    "OBJ/testmixed.obj",
    "OBJ/box_without_lineending.obj",
    "OBJ/multiple_spaces.obj",
    "OBJ/concave_polygon.obj",
};

// The files present; a test with none of its files is skipped.
template <std::size_t N>
std::vector<fs::path> present(const char *const (&names)[N]) {
    // Keeps the order of `names`. Files that are missing are dropped without a message, so a
    // partial set of models still runs on what is there.
    std::vector<fs::path> found;
    for (const char *name : names) {
        if (fs::exists(kModels / name)) {
            found.push_back(kModels / name);
        }
    }
    return found;
}

// Where a file's first layer keeps its points and box, found here by a walk of its own.
struct FirstLayer {
    // Byte offsets from the start of the file, with 0 for "not found": chunk data always follows a
    // header, so no real offset is 0.
    std::size_t points = 0;
    std::size_t count = 0;
    std::size_t box = 0;
};

// Takes the first point chunk and the first box, leaving the fields at 0 when there are none;
// callers must check `points` before using it.
FirstLayer firstLayer(const std::string &bytes) {
    FirstLayer layer;
    int layers = 0;
    for (const lwo2::ChunkAt &chunk : lwo2::chunks(bytes)) {
        // A second LAYR ends the first layer. So does a LAYR or another PNTS once points are
        // found, which covers points that come before any LAYR.
        if ((chunk.id == "LAYR" && (++layers > 1 || layer.points != 0)) || (chunk.id == "PNTS" && layer.points != 0)) {
            break;
        }
        if (chunk.id == "PNTS") {
            layer.points = chunk.data;
            // A point is three 4-byte floats, so a PNTS chunk of 96 bytes holds 8 points.
            layer.count = chunk.size / 12;
        } else if (chunk.id == "BBOX" && layer.box == 0) {
            layer.box = chunk.data;
        }
    }
    return layer;
}

TEST(RealLwo2, ReadsTheFacesAssimpReads) {
    const std::vector<fs::path> files = present(kLwo2Files);
    if (files.empty()) {
        GTEST_SKIP() << "no Assimp test models under " << kModels;
    }
    for (const fs::path &path : files) {
        SCOPED_TRACE(path.string());
        const MeshFile file = MeshFile::read(path);
        EXPECT_FALSE(file.points().empty());
        EXPECT_FALSE(file.polygons().empty());
        std::string error;
        const std::vector<Face> theirs = assimpFaces(path, error);
        ASSERT_TRUE(error.empty()) << error;
        // Assimp reads faces and patches; curves and skelegons it leaves out.
        const std::vector<Face> ours = ourFaces(file, {QB_POLYGON_FACE, QB_POLYGON_PATCH});
        if (oneLayer(path.string())) {
            std::string difference;
            EXPECT_TRUE(sameFaces(ours, theirs, 0, difference)) << difference;
        } else {
            // `std::includes` needs both lists sorted the same way, so this relies on the order in
            // which `ourFaces` and `assimpFaces` return them. A face that occurs twice in ours
            // must occur at least twice in theirs.
            EXPECT_TRUE(std::includes(theirs.begin(), theirs.end(), ours.begin(), ours.end()));
        }
    }
}

TEST(RealLwo2, AnUnmovedFileIsWrittenBackByteForByte) {
    const std::vector<fs::path> files = present(kLwo2Files);
    if (files.empty()) {
        GTEST_SKIP() << "no Assimp test models under " << kModels;
    }
    const ScratchDir dir;
    for (const fs::path &path : files) {
        SCOPED_TRACE(path.string());
        MeshFile::read(path).write(dir / "out.lwo");
        EXPECT_EQ(readBytes(dir / "out.lwo"), readBytes(path));
    }
}

// Patches the original bytes into the expected file, then compares that with what the writer made.
// Each patch replaces 4 bytes with 4, so offsets found in the original stay valid throughout.
TEST(RealLwo2, MovingOnePointChangesItsCoordinatesAndTheBoxOnly) {
    const std::vector<fs::path> files = present(kLwo2Files);
    if (files.empty()) {
        GTEST_SKIP() << "no Assimp test models under " << kModels;
    }
    const ScratchDir dir;
    for (const fs::path &path : files) {
        SCOPED_TRACE(path.string());
        const std::string original = readBytes(path);
        const FirstLayer layer = firstLayer(original);
        ASSERT_NE(layer.points, 0u);
        ASSERT_GT(layer.count, 0u);
        std::vector<lwo2::Point> points(layer.count);
        for (std::size_t i = 0; i < layer.count; ++i) {
            for (std::size_t k = 0; k < 3; ++k) {
                // Point i starts 12 * i bytes into the chunk data: the y of point 2 is at 24 + 4 =
                // 28.
                points[i][k] = lwo2::readF4(original, layer.points + 12 * i + 4 * k);
            }
        }
        // Out past the box on x, so that the box must change.
        const std::size_t moved = layer.count / 2;
        // The lowest float, not `min()`, which is the smallest positive one and would be wrong for
        // a mesh lying wholly at negative x.
        float maxX = -std::numeric_limits<float>::max();
        for (const lwo2::Point &p : points) {
            maxX = std::max(maxX, p[0]);
        }
        // From here `points` holds the moved mesh: the y passed to `setPosition`, the expected
        // coordinates and the expected box all come from it. With a largest x of 2 and an old y of
        // 1, the point goes to x 3.25, y 0.5.
        points[moved] = {maxX + 1.25f, points[moved][1] - 0.5f, 0.1f};

        MeshFile file = MeshFile::read(path);
        // Set as doubles: the x sum is exact in double, and 0.1 rounds to 0.1f.
        file.setPosition(static_cast<int>(moved),
                         {static_cast<double>(maxX) + 1.25, static_cast<double>(points[moved][1]), 0.1});
        file.write(dir / "out.lwo");

        std::string expected = original;
        for (std::size_t k = 0; k < 3; ++k) {
            expected.replace(layer.points + 12 * moved + 4 * k, 4, lwo2::f4(points[moved][k]));
        }
        // A first layer without a BBOX gets none: then only the 12 coordinate bytes may differ.
        if (layer.box != 0) {
            // Computed afresh over all points, since the moved point may have been the one that
            // set a bound, and the box must then shrink there. Starting from `points[0]` needs the
            // count checked above.
            lwo2::Point min = points[0];
            lwo2::Point max = points[0];
            for (const lwo2::Point &p : points) {
                for (std::size_t k = 0; k < 3; ++k) {
                    min[k] = std::min(min[k], p[k]);
                    max[k] = std::max(max[k], p[k]);
                }
            }
            for (std::size_t k = 0; k < 3; ++k) {
                // A BBOX holds six floats: the lowest x, y, z at 0, 4 and 8, the highest at 12, 16
                // and 20.
                expected.replace(layer.box + 4 * k, 4, lwo2::f4(min[k]));
                expected.replace(layer.box + 12 + 4 * k, 4, lwo2::f4(max[k]));
            }
        }
        const std::string written = readBytes(dir / "out.lwo");
        // Must stop the test on failure, as the loop below indexes both strings by one length.
        ASSERT_EQ(written.size(), expected.size());
        for (std::size_t at = 0; at < expected.size(); ++at) {
            if (written[at] != expected[at]) {
                ADD_FAILURE() << "byte " << at << " differs";
                break;
            }
        }
        if (oneLayer(path.string())) {
            std::string error;
            std::string difference;
            EXPECT_TRUE(sameFaces(ourFaces(file, {QB_POLYGON_FACE, QB_POLYGON_PATCH}),
                                  assimpFaces(dir / "out.lwo", error), 0, difference))
                << difference << error;
        }
    }
}

TEST(RealObj, ReadsTheFacesAssimpReads) {
    const std::vector<fs::path> files = present(kObjFiles);
    if (files.empty()) {
        GTEST_SKIP() << "no Assimp test models under " << kModels;
    }
    for (const fs::path &path : files) {
        SCOPED_TRACE(path.string());
        const MeshFile file = MeshFile::read(path);
        // Only points are required here, not polygons as for LWO2.
        EXPECT_FALSE(file.points().empty());
        std::string error;
        // Assimp's one-corner faces are the `p` points, which are no polygons here.
        const std::vector<Face> theirs = assimpFaces(path, error, 2);
        ASSERT_TRUE(error.empty()) << error;
        std::string difference;
        // Coordinates are decimal text here, which each reader converts for itself, hence a small
        // tolerance in place of the 0 used for LWO2's binary floats.
        EXPECT_TRUE(sameFaces(ourFaces(file, {QB_POLYGON_FACE}), theirs, 1e-6, difference)) << difference;
    }
}

TEST(RealObj, AnUnmovedFileIsWrittenBackByteForByte) {
    const std::vector<fs::path> files = present(kObjFiles);
    if (files.empty()) {
        GTEST_SKIP() << "no Assimp test models under " << kModels;
    }
    const ScratchDir dir;
    for (const fs::path &path : files) {
        SCOPED_TRACE(path.string());
        MeshFile::read(path).write(dir / "out.obj");
        EXPECT_EQ(readBytes(dir / "out.obj"), readBytes(path));
    }
}

// Keeps a '\r' at the end of its line, and keeps the piece after the last '\n' even when empty:
// "a\nb\n" gives three lines, "a\nb" two. A lost or added final newline thus changes the count.
std::vector<std::string> splitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', begin)) {
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    lines.push_back(text.substr(begin));
    return lines;
}

// Splits at any whitespace, '\r' included, so spacing and line endings are not seen by comparisons
// of words. A blank line gives an empty list.
std::vector<std::string> words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string word; in >> word;) {
        out.push_back(word);
    }
    return out;
}

TEST(RealObj, MovingOnePointRewritesItsLineOnly) {
    const std::vector<fs::path> files = present(kObjFiles);
    if (files.empty()) {
        GTEST_SKIP() << "no Assimp test models under " << kModels;
    }
    const ScratchDir dir;
    // Values that need care as text: one with no finite decimal form, a tiny negative one and one
    // with a larger whole part.
    const Position position = {1.0 / 3, -2.5e-7, 12345.678};
    for (const fs::path &path : files) {
        SCOPED_TRACE(path.string());
        const std::vector<std::string> before = splitLines(readBytes(path));
        std::vector<std::size_t> vertexLines;
        for (std::size_t i = 0; i < before.size(); ++i) {
            const std::vector<std::string> w = words(before[i]);
            // The whole word must be "v", so "vt" and "vn" lines are passed over.
            if (!w.empty() && w[0] == "v") {
                vertexLines.push_back(i);
            }
        }
        MeshFile file = MeshFile::read(path);
        // Point i is taken to be the i-th "v" line, which picks the line to compare; unequal
        // counts would break that.
        ASSERT_EQ(file.points().size(), vertexLines.size());
        const std::size_t moved = vertexLines.size() / 2;
        file.setPosition(static_cast<int>(moved), position);
        file.write(dir / "out.obj");

        const std::vector<std::string> after = splitLines(readBytes(dir / "out.obj"));
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (i != vertexLines[moved]) {
                EXPECT_EQ(after[i], before[i]) << "line " << i + 1;
            }
        }
        const std::string &line = after[vertexLines[moved]];
        const std::vector<std::string> was = words(before[vertexLines[moved]]);
        const std::vector<std::string> now = words(line);
        // Guards the indexing below, and shows that no word was added or dropped.
        ASSERT_EQ(now.size(), was.size()) << line;
        EXPECT_EQ(now[0], "v");
        for (std::size_t k = 0; k < 3; ++k) {
            // Compared exactly, so the writer must give enough digits for the same double to be
            // read back.
            EXPECT_EQ(std::strtod(now[k + 1].c_str(), nullptr), position[k]) << line;
        }
        // What follows "v x y z", such as vertex colours, must keep its text: in a line of seven
        // words, the last three.
        EXPECT_EQ(std::vector<std::string>(now.begin() + 4, now.end()),
                  std::vector<std::string>(was.begin() + 4, was.end()));
        // Checked on the raw lines because `words` drops the '\r'.
        EXPECT_EQ(line.ends_with('\r'), before[vertexLines[moved]].ends_with('\r'));
    }
}

}  // namespace
}  // namespace quorbel::meshio::test
