// A mesh read without its polygons: the same checks, points and bytes written, no polygons kept.
#include "meshio/mesh_file.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include "tests/meshio/lwo2_builder.h"
#include "tests/meshio/support.h"

namespace quorbel::meshio::test {
namespace {

using namespace lwo2;

// The corners of a unit square in file order. The LWO2 cases reuse it for more than one layer, so
// the same indices 0 to 3 can name points of different layers.
const std::vector<Point> kQuad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// One file to read, with its expected outcome. The ending in the file member picks the format the
// bytes are read as, so it has to match them.
struct Case {
    const char *name;
    const char *file;
    std::string bytes;
    const char *error;  // what reading says, kept or not; null for a good file
};

// Builds the table afresh for both tests; the second one skips the rows with an error. Polygon
// indices are checked against what is in reach at that place. The OBJ face naming point 3 fails
// with two points read, though a third follows it. In the LWO2 row the second layer has one point,
// so index 0 passes and 1 is the first refused, whatever the first layer holds. The last row
// announces three points and supplies two, so reading the third runs past the chunk.
std::vector<Case> cases() {
    return {
        {"OBJ faces and a polyline", "mesh.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\nl 1 3 2\nvt 0 0\n",
         nullptr},
        {"OBJ face past the points so far", "mesh.obj", "v 0 0 0\nv 1 0 0\nf 1 2 3\nv 1 1 0\n",
         "point index 3 is out of range (2 points so far)"},
        {"OBJ face of two points", "mesh.obj", "v 0 0 0\nv 1 0 0\nf 1 2\n", "a face needs at least three points"},
        {"OBJ line of one point", "mesh.obj", "v 0 0 0\nl 1\n", "a line needs at least two points"},
        {"OBJ bad reference", "mesh.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 x\n", "'x' is not a point reference"},
        {"LWO2 faces, a curve, a set and a second layer", "mesh.lwo",
         form(layr(0) + pnts(kQuad) + pols("FACE", {{{0, 1, 2, 3}}}) + pols("CURV", {{{0, 2}, 1}}) +
              pick("set", {3, 1}) + layr(1) + pnts(kQuad) + pols("FACE", {{{2, 1, 0}}})),
         nullptr},
        {"LWO2 polygon past its layer's points", "mesh.lwo",
         form(layr(0) + pnts(kQuad) + layr(1) + pnts({{0, 0, 0}}) + pols("FACE", {{{0, 1, 2}}})),
         "polygon point index 1 is out of range (1 points)"},
        {"LWO2 polygon longer than its chunk", "mesh.lwo",
         form(pnts(kQuad) + chunk("POLS", "FACE" + u2(3) + vx(0) + vx(1))), "runs past the end"},
    };
}

// Turns a read into a comparable string: the message of the MeshFileError, or "" when the file was
// accepted. An exception of another type isn't caught here and fails the test that called.
std::string refusal(const fs::path &path, Polygons polygons) {
    try {
        MeshFile::readKeeping(path, polygons);
    } catch (const MeshFileError &error) {
        return error.what();
    }
    return "";
}

// Each case is written once and read twice from the same path, so a path quoted in the message
// can't make the two results differ.
TEST(MeshFileWithoutPolygons, ChecksThePolygonsAsReadingKeepingThemDoes) {
    const ScratchDir dir;
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        writeBytes(dir / c.file, c.bytes);
        const std::string kept = refusal(dir / c.file, Polygons::Kept);
        // The whole message must agree between the two modes, while the table holds just a
        // fragment to look for.
        EXPECT_EQ(refusal(dir / c.file, Polygons::CheckedOnly), kept);
        if (c.error != nullptr) {
            EXPECT_NE(kept.find(c.error), std::string::npos) << kept;
        } else {
            EXPECT_EQ(kept, "");
        }
    }
}

TEST(MeshFileWithoutPolygons, KeepsThePointsAndSetsAndWritesTheSameBytes) {
    const ScratchDir dir;
    for (const Case &c : cases()) {
        if (c.error != nullptr) {
            continue;
        }
        SCOPED_TRACE(c.name);
        writeBytes(dir / c.file, c.bytes);
        MeshFile kept = MeshFile::readKeeping(dir / c.file, Polygons::Kept);
        MeshFile checked = MeshFile::readKeeping(dir / c.file, Polygons::CheckedOnly);
        EXPECT_TRUE(kept.polygonsKept());
        EXPECT_FALSE(checked.polygonsKept());
        // Shows that the file does have polygons; without this the zero expected of the other copy
        // would prove nothing.
        EXPECT_NE(kept.polygonArrays().size(), 0u);
        EXPECT_EQ(checked.polygonArrays().size(), 0u);
        EXPECT_EQ(checked.points(), kept.points());
        // Fatal on a mismatch, because the loop below indexes both lists by the size of one.
        ASSERT_EQ(checked.selectionSets().size(), kept.selectionSets().size());
        for (std::size_t i = 0; i < kept.selectionSets().size(); ++i) {
            EXPECT_EQ(checked.selectionSets()[i].points, kept.selectionSets()[i].points);
        }
        EXPECT_EQ(checked.layers().size(), kept.layers().size());
        // The same point moves in both copies, so the comparison of contents covers a changed
        // point as well as bytes carried over. Index 1 exists in each good case.
        for (MeshFile *file : {&kept, &checked}) {
            file->setPosition(1, {0.25, -2, 3});
        }
        const std::string name = (dir / c.file).string();
        EXPECT_EQ(checked.contents(checked.format(), name), kept.contents(kept.format(), name));
        // Nothing of the polygons is there to write in the other format, or to list as lost.
        const Format other = kept.format() == Format::Obj ? Format::Lwo2 : Format::Obj;
        EXPECT_THROW(checked.checkWritable(other, name), std::logic_error);
        EXPECT_THROW(static_cast<void>(checked.conversionLosses(other)), std::logic_error);
        // Asking for the polygons throws rather than giving an empty list, which a caller could
        // mistake for a mesh that has none.
        EXPECT_THROW(static_cast<void>(checked.polygons()), std::logic_error);
        // The same conversion is allowed when polygons were kept, so the throws above come from
        // their absence and not from the pair of formats.
        EXPECT_NO_THROW(kept.checkWritable(other, name));
    }
}

}  // namespace
}  // namespace quorbel::meshio::test
