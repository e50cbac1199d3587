// Hand-built LWO2 files: polygon types, layers, long indices, selection sets, damage, bytes a move changes.
#include <gtest/gtest.h>
#include <limits>
#include <tuple>
#include <utility>
#include <vector>

#include "interface/host_api.h"
#include "meshio/mesh_file.h"
#include "tests/meshio/lwo2_builder.h"
#include "tests/meshio/support.h"

namespace quorbel::meshio::test {
namespace {

using namespace lwo2;

// Every expected index and box below leans on this unit square in z = 0. It has four points, so
// the points of a list that follows it start at 4 in the file's numbering, and its tight box is
// {0, 0, 0} to {1, 1, 0}.
const std::vector<Point> kQuad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// Goes through a real file, since MeshFile::read takes a path. With the default name, each call in
// one directory overwrites the file of the case before. A MeshFileError from the read passes
// straight through, which the error tests rely on to catch it themselves.
MeshFile readBytesAs(const ScratchDir &dir, const std::string &bytes, const std::string &name = "mesh.lwo") {
    writeBytes(dir / name, bytes);
    return MeshFile::read(dir / name);
}

// A float widens to double without loss, so the tests can compare these with the points read by
// ==, with no tolerance.
std::vector<Position> positions(const std::vector<Point> &points) {
    std::vector<Position> out;
    out.reserve(points.size());
    for (const Point &p : points) {
        out.push_back({static_cast<double>(p[0]), static_cast<double>(p[1]), static_cast<double>(p[2])});
    }
    return out;
}

// Builds one file per row with two polygons of the row's type. The first carries the row's flag
// bits and the second none, so bits carried over from one polygon to the next would show in the
// second's flags.
TEST(Lwo2Read, PolygonTypesAndCurveFlags) {
    struct Case {
        const char *type;
        std::uint32_t flagBits;
        std::uint32_t expectedType;
        std::uint32_t expectedFlags;
    };
    // The flag bits count from the lowest: bit 0 marks the start control point, bit 1 the end one.
    // The row 0x3C | 2 is 0x3E, with bits 1 to 5 set and bit 0 clear, so only the end flag may
    // come out and the upper four bits must be ignored.
    const Case cases[] = {
        {"FACE", 0, QB_POLYGON_FACE, 0},
        // Flag bits mean something only for curves.
        {"FACE", 3, QB_POLYGON_FACE, 0},
        {"CURV", 0, QB_POLYGON_CURVE, 0},
        {"CURV", 1, QB_POLYGON_CURVE, QB_FLAG_CURVE_START_CONTROL},
        {"CURV", 2, QB_POLYGON_CURVE, QB_FLAG_CURVE_END_CONTROL},
        {"CURV", 3, QB_POLYGON_CURVE, QB_FLAG_CURVE_START_CONTROL | QB_FLAG_CURVE_END_CONTROL},
        {"CURV", 0x3C | 2, QB_POLYGON_CURVE, QB_FLAG_CURVE_END_CONTROL},
        {"PTCH", 0, QB_POLYGON_PATCH, 0},
        {"BONE", 0, QB_POLYGON_BONE, 0},
    };
    const ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " with flag bits " + std::to_string(c.flagBits));
        const MeshFile file =
            readBytesAs(dir, form(layr(0) + pnts(kQuad) + pols(c.type, {{{3, 1, 2, 0}, c.flagBits}, {{1, 2}, 0}})));
        // ASSERT and not EXPECT: a short list must end the test here, before the lines below index
        // into it.
        ASSERT_EQ(file.polygons().size(), 2u);
        EXPECT_EQ(file.polygons()[0].type, c.expectedType);
        // The order 3, 1, 2, 0 is neither ascending nor starting at 0, so a reader that sorted or
        // renumbered the points would fail.
        EXPECT_EQ(file.polygons()[0].points, (std::vector<int>{3, 1, 2, 0}));
        EXPECT_EQ(file.polygons()[0].flags, c.expectedFlags);
        EXPECT_EQ(file.polygons()[1].points, (std::vector<int>{1, 2}));
        EXPECT_EQ(file.polygons()[1].flags, 0u);
    }
}

// Of the four POLS chunks only FACE and CURV reach polygons(). The SUBD and MBAL chunks between
// them are passed over while reading, yet must be in the written file again.
TEST(Lwo2Read, PolygonsOfOtherTypesAreLeftOutAndKeptInTheFile) {
    const std::string bytes = form(layr(0) + pnts(kQuad) + pols("FACE", {{{0, 1, 2}}}) +
                                   pols("SUBD", {{{0, 1, 2, 3}}}) + pols("MBAL", {{{3}}}) + pols("CURV", {{{3, 2}}}));
    const ScratchDir dir;
    MeshFile file = readBytesAs(dir, bytes);
    ASSERT_EQ(file.polygons().size(), 2u);
    EXPECT_EQ(file.polygons()[0].type, QB_POLYGON_FACE);
    EXPECT_EQ(file.polygons()[1].type, QB_POLYGON_CURVE);
    // Point 3 is used by no FACE here, but points are listed whether or not a listed polygon names
    // them.
    EXPECT_EQ(file.points().size(), 4u);
    file.write(dir / "out.lwo");
    EXPECT_EQ(readBytes(dir / "out.lwo"), bytes);
}

// Three layouts hold the same points, polygons and sets, so one block of checks serves them all
// and just the layer list differs by row.
TEST(Lwo2Read, EveryLayerIsReadWithIndicesRunningAcrossLayers) {
    // The second layer's polygon and set index its own points from 0: read, they name
    // the points after the first layer's four.
    const std::vector<Point> second = {{5, 5, 5}, {6, 5, 5}, {6, 6, 5}, {5, 6, 5}, {5, 5, 6}, {6, 6, 6}};
    // The second list follows four points, so 4 is added to each index: the face 5, 4, 3 reads as
    // 9, 8, 7, the curve 0, 1 as 4, 5, and the set's 5 as 9.
    const std::string secondData = pnts(second) + bbox({5, 5, 5}, {6, 6, 6}) + pols("FACE", {{{5, 4, 3}}}) +
                                   pols("CURV", {{{0, 1}}}) + pick("second", {5});
    const std::string firstData = pnts(kQuad) + pols("FACE", {{{0, 1, 2, 3}}}) + pick("first", {2, 0});
    struct Case {
        const char *name;
        std::string bytes;
        // A row such as {7, "two", 4, 6, 1, 2} is layer number 7 with six points from index 4 and
        // two polygons from index 1. The first values count over the whole file, not within the
        // layer.
        std::vector<Layer> layers;
    };
    // Points that come before any LAYR belong to a layer numbered 0 with an empty name. A second
    // PNTS opens a further entry that repeats the number and name of the one before it, so a layer
    // number need not be unique in the list.
    const Case cases[] = {
        {"LAYR before the points",
         form(chunk("TAGS", s0("Default")) + layr(0, "one") + firstData + layr(7, "two") + secondData),
         {{0, "one", 0, 4, 0, 1}, {7, "two", 4, 6, 1, 2}}},
        {"points before any LAYR",
         form(firstData + layr(1, "two") + secondData),
         {{0, "", 0, 4, 0, 1}, {1, "two", 4, 6, 1, 2}}},
        // Its polygons index the second point list alone: a layer of the same number.
        {"a second PNTS in the layer",
         form(layr(3, "one") + firstData + secondData),
         {{3, "one", 0, 4, 0, 1}, {3, "one", 4, 6, 1, 2}}},
    };
    // Expected points are the lists joined in file order, with no merging: both layers' points
    // stay, first list first.
    std::vector<Position> all = positions(kQuad);
    for (const Position &p : positions(second)) {
        all.push_back(p);
    }
    const ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const MeshFile file = readBytesAs(dir, c.bytes);
        EXPECT_EQ(file.points(), all);
        ASSERT_EQ(file.polygons().size(), 3u);
        EXPECT_EQ(file.polygons()[0].points, (std::vector<int>{0, 1, 2, 3}));
        EXPECT_EQ(file.polygons()[1].points, (std::vector<int>{9, 8, 7}));
        EXPECT_EQ(file.polygons()[2].points, (std::vector<int>{4, 5}));
        ASSERT_EQ(file.selectionSets().size(), 2u);
        EXPECT_EQ(file.selectionSets()[0].name, "first");
        EXPECT_EQ(file.selectionSets()[0].points, (std::vector<int>{2, 0}));
        EXPECT_EQ(file.selectionSets()[1].name, "second");
        EXPECT_EQ(file.selectionSets()[1].points, (std::vector<int>{9}));
        // The sizes must match before the loop, which runs to the expected count and indexes the
        // layers read by it.
        ASSERT_EQ(file.layers().size(), c.layers.size());
        for (std::size_t i = 0; i < c.layers.size(); ++i) {
            SCOPED_TRACE(i);
            const Layer &got = file.layers()[i];
            const Layer &want = c.layers[i];
            EXPECT_EQ(got.number, want.number);
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.firstPoint, want.firstPoint);
            EXPECT_EQ(got.pointCount, want.pointCount);
            EXPECT_EQ(got.firstPolygon, want.firstPolygon);
            EXPECT_EQ(got.polygonCount, want.polygonCount);
        }
    }
}

// The limit is the layer's own two points, although 4 + 3 = 7 would also be past the file's six.
// The message quotes the index as stored, 3, and the layer's count, so it can be matched against
// the file's bytes.
TEST(Lwo2Read, ALayersIndexBeyondItsOwnPointsIsAnError) {
    // Six points in all, but the second layer holds two: its index 3 is no point of it.
    const std::string bytes =
        form(layr(0) + pnts(kQuad) + layr(1) + pnts({{0, 0, 0}, {1, 1, 1}}) + pols("FACE", {{{0, 1, 3}}}));
    const ScratchDir dir;
    try {
        readBytesAs(dir, bytes);
        // Reached only when the read did not throw. ADD_FAILURE records the failure and goes on,
        // so a silent success cannot pass as a caught error.
        ADD_FAILURE() << "read without an error";
    } catch (const MeshFileError &error) {
        EXPECT_NE(std::string(error.what()).find("polygon point index 3 is out of range (2 points)"), std::string::npos)
            << error.what();
    }
}

// Here a second PNTS without a LAYR starts the new range. The quad takes 0 to 3, so in the file's
// numbering 4 would be the second list's first point; taken as an index into that list, which
// holds two points, it is out of range.
TEST(Lwo2Read, ALayersIndicesNameOnlyItsOwnPoints) {
    // Index 4 is the first layer's fifth point, but the second layer has only two.
    const std::string bytes = form(layr(0) + pnts(kQuad) + pnts({{0, 0, 0}, {1, 1, 1}}) + pols("FACE", {{{0, 1, 4}}}));
    const ScratchDir dir;
    try {
        readBytesAs(dir, bytes);
        ADD_FAILURE() << "read without an error";
    } catch (const MeshFileError &error) {
        EXPECT_NE(std::string(error.what()).find("polygon point index 4 is out of range (2 points)"), std::string::npos)
            << error.what();
    }
}

// The layer list is not empty even when the file has nothing to put in it. The one entry has the
// number 0, the same as for points stored before any LAYR.
TEST(Lwo2Read, AFileWithoutLayersOrPointsHasOneEmptyLayer) {
    const ScratchDir dir;
    const MeshFile file = readBytesAs(dir, form(chunk("TAGS", s0("Default"))));
    ASSERT_EQ(file.layers().size(), 1u);
    EXPECT_EQ(file.layers()[0].pointCount, 0);
    EXPECT_EQ(file.layers()[0].number, 0);
}

// LWO2 stores an index in two bytes below 0xFF00 and otherwise in four, the first of them 0xFF. So
// 0xFEFF is the last short one, while 0xFF00 is stored as FF 00 FF 00. A reader that took the
// wrong width would misread every index after it in the chunk.
TEST(Lwo2Read, IndicesAtOrAbove0xFF00TakeFourBytes) {
    // Three points past the limit, 65283 in all, so that 0xFF00, 0xFF01 and 0xFF02 are valid
    // indices and the last is the highest there is.
    std::vector<Point> many(0xFF00 + 3);
    for (std::size_t i = 0; i < many.size(); ++i) {
        // Each point's x is its own index, exact because a float holds whole numbers up to 2^24.
        // Point 0xFF02 must therefore read back with x = 65282.
        many[i] = {static_cast<float>(i), 0, 1};
    }
    // The long form of a small index is valid too.
    const std::string polygons =
        chunk("POLS", "FACE" + u2(4) + vx4(0xFF01) + vx(2) + vx4(5) + vx(0xFF00) + u2(2) + vx(0xFEFF) + vx(0xFF02));
    // A PICK map has dimension 0, so each index follows the last with no values between. The long,
    // short, long order makes the reader choose the width anew for each entry.
    const std::string set = chunk("VMAP", "PICK" + u2(0) + s0("far") + vx4(0xFF02) + vx(1) + vx4(7));
    const ScratchDir dir;
    const MeshFile file = readBytesAs(dir, form(layr(0) + pnts(many) + polygons + set));
    ASSERT_EQ(file.points().size(), many.size());
    EXPECT_EQ(file.points()[0xFF02], (Position{65282, 0, 1}));
    ASSERT_EQ(file.polygons().size(), 2u);
    EXPECT_EQ(file.polygons()[0].points, (std::vector<int>{0xFF01, 2, 5, 0xFF00}));
    EXPECT_EQ(file.polygons()[1].points, (std::vector<int>{0xFEFF, 0xFF02}));
    ASSERT_EQ(file.selectionSets().size(), 1u);
    EXPECT_EQ(file.selectionSets()[0].points, (std::vector<int>{0xFF02, 1, 7}));
}

TEST(Lwo2Read, PickMapsAreSelectionSetsInStoredOrder) {
    // Six points so that the sets can name different ones; x equals the index.
    const std::vector<Point> six = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}};
    // Names of odd and even length, so that the padding after them differs; a UV map
    // between them is no selection set.
    const std::string uv = chunk("VMAP", "TXUV" + u2(2) + s0("UV") + vx(0) + f4(0) + f4(1) + vx(1) + f4(1) + f4(1));
    // Names end in a NUL and are padded to an even length: "Top" takes 4 bytes and "Sides" 6 with
    // no padding, while "Ab" takes 3 and one pad byte. The UV map has two floats after each index,
    // which must be skipped whole. The last set stands after the POLS chunk and still counts.
    const std::string bytes = form(layr(0) + pnts(six) + pick("Top", {3, 0, 5}) + uv + pick("Sides", {1}) +
                                   pick("Ab", {}) + pols("FACE", {{{0, 1, 2}}}) + pick("After the polygons", {4, 2}));
    const ScratchDir dir;
    const MeshFile file = readBytesAs(dir, bytes);
    const std::vector<SelectionSet> &sets = file.selectionSets();
    ASSERT_EQ(sets.size(), 4u);
    EXPECT_EQ(sets[0].name, "Top");
    EXPECT_EQ(sets[0].points, (std::vector<int>{3, 0, 5}));
    EXPECT_EQ(sets[1].name, "Sides");
    EXPECT_EQ(sets[1].points, (std::vector<int>{1}));
    EXPECT_EQ(sets[2].name, "Ab");
    // A set without points stays in the list under its name and is not dropped.
    EXPECT_TRUE(sets[2].points.empty());
    EXPECT_EQ(sets[3].name, "After the polygons");
    EXPECT_EQ(sets[3].points, (std::vector<int>{4, 2}));
}

// Each row breaks one thing. The error must start with the path and the offset of the damage, and
// must contain the row's phrase further on.
TEST(Lwo2Read, DamagedFilesAreErrorsNamingTheByteOffset) {
    const std::string points = pnts(kQuad);  // at 12, its data at 20
    // The FORM header and type take 12 bytes, the PNTS chunk 8 + 48 = 56, and the POLS header 8,
    // so the POLS data starts at 76. Rows that put a VMAP in the place of the POLS use the same
    // offset for its data.
    const std::size_t polsData = 12 + points.size() + 8;
    // Sound as it stands. The truncated row cuts its last 3 bytes but leaves the FORM size, so the
    // size field at byte 4 is what gets reported.
    const std::string good = form(points + pols("FACE", {{{0, 1, 2}}}));
    struct Case {
        const char *name;
        std::string bytes;
        std::size_t offset;
        const char *what;
    };
    // Offsets are summed from the fields passed on the way. The bad polygon index is at 76 + 4 for
    // the type + 2 for the count + 4 for two short indices = 86. The set's 9 is at 76 + 4 for the
    // type + 2 for the dimension + 4 for "set" and its NUL + 2 for the index before it = 88. The
    // NaN is at 20 + 12 for point 0 + 4 for x = 36. The odd TAGS chunk has its data at 20 and ends
    // at 23, so a padded successor would start at 24.
    const Case cases[] = {
        {"empty", "", 0, "too short"},
        {"not IFF", "RIFF" + u4(4) + "WAVE", 0, "no FORM"},
        {"the older LWOB format", chunk("FORM", "LWOB" + points), 8, "'LWOB'"},
        {"truncated file", good.substr(0, good.size() - 3), 4, "runs past the end of the file"},
        {"FORM size past the end", "FORM" + u4(100) + "LWO2" + points, 4, "runs past the end of the file"},
        {"chunk size past the FORM", form("PNTS" + u4(48) + points.substr(8, 36)), 12, "PNTS chunk of 48 bytes"},
        {"chunk header cut", form(points + "POL"), 12 + points.size(), "chunk header"},
        {"PNTS not whole points", form(chunk("PNTS", f4(1) + f4(2))), 12, "not a whole number of points"},
        {"polygon index out of range", form(points + pols("FACE", {{{0, 1, 4}}})), polsData + 4 + 2 + 4,
         "polygon point index 4 is out of range (4 points)"},
        {"polygon longer than its chunk", form(points + chunk("POLS", "FACE" + u2(3) + vx(0) + vx(1))),
         polsData + 4 + 2 + 4, "runs past the end"},
        {"long index cut short", form(points + chunk("POLS", "FACE" + u2(3) + vx(0) + vx(1) + u2(0xFF00))),
         polsData + 4 + 2 + 4, "runs past the end"},
        {"polygon header cut", form(points + chunk("POLS", "FACE" + u2(1) + vx(0) + "\x01")), polsData + 8,
         "runs past the end"},
        {"POLS without a type", form(points + chunk("POLS", "FA")), 12 + points.size(), "no polygon type"},
        {"selection set index out of range", form(points + pick("set", {1, 9})), polsData + 4 + 2 + 4 + 2,
         "selection set point index 9 is out of range"},
        {"selection set name without its end", form(points + chunk("VMAP", "PICK" + u2(0) + "name")), polsData + 6,
         "name runs past"},
        {"BBOX of the wrong size", form(points + chunk("BBOX", f4(0) + f4(0))), 12 + points.size(),
         "BBOX chunk of 8 bytes, not 24"},
        // A move rewrites every box of its layer, the second as the first.
        {"a second BBOX of the wrong size", form(points + bbox({0, 0, 0}, {1, 1, 0}) + chunk("BBOX", f4(0))),
         12 + points.size() + 32, "BBOX chunk of 4 bytes, not 24"},
        {"damage in a later layer", form(layr(0) + points + layr(1) + "PNTS" + u4(400) + points.substr(8)),
         12 + layr(0).size() + points.size() + layr(1).size(), "PNTS chunk of 400 bytes"},
        // The OBJ reader refuses them too; the offset is the coordinate's own.
        {"a NaN coordinate", form(pnts({{0, 0, 0}, {1, std::numeric_limits<float>::quiet_NaN(), 0}})), 20 + 12 + 4,
         "point 1 has a coordinate that is not a finite number (y is NaN)"},
        {"an infinite coordinate", form(pnts({{0, 0, 0}, {0, 0, 0}, {0, 0, -std::numeric_limits<float>::infinity()}})),
         20 + 24 + 8, "point 2 has a coordinate that is not a finite number (z is infinite)"},
        // Looked for past the missing pad byte, the next ID is "NTS" and a byte of its size.
        {"odd chunk without its pad byte", form("TAGS" + u4(3) + "abc" + points), 12,
         "TAGS chunk of odd size 3 has no pad byte: the next chunk starts at byte 23, not at byte 24"},
        {"odd chunk without its pad byte before an empty last chunk", form("XTRA" + u4(1) + "a" + "PNTS" + u4(0)), 12,
         "XTRA chunk of odd size 1 has no pad byte: the next chunk starts at byte 21, not at byte 22"},
        {"FORM too small for its type", "FORM" + u4(3) + "LWO2", 4,
         "FORM of 3 bytes is too small to hold its type (4 bytes)"},
        // Quoted bytes are shown, not cut at the NUL.
        {"FORM type with a NUL", chunk("FORM", std::string("LW\0\x01", 4) + points), 8,
         "not an LWO2 object (the FORM is of type 'LW\\0\\x01')"},
        {"chunk ID that is no text", form(std::string("P\0TS", 4) + u4(400) + points), 12,
         "no chunk starts here: 'P\\0TS' is not a chunk ID"},
    };
    const ScratchDir dir;
    const std::string path = (dir / "bad.lwo").string();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(path, c.bytes);
        try {
            MeshFile::read(path);
            ADD_FAILURE() << "read without an error";
        } catch (const MeshFileError &error) {
            const std::string what = error.what();
            // The closing ": " after the number matters: without it an expected offset of 1 would
            // also match 12.
            const std::string where = path + ": byte " + std::to_string(c.offset) + ": ";
            // Compares the start of the message only. substr from 0 gives a shorter string where
            // the message is short, so the check fails plainly instead of throwing.
            EXPECT_EQ(what.substr(0, where.size()), where) << what;
            EXPECT_NE(what.find(c.what), std::string::npos) << what;
        }
    }
}

// Nothing is moved, so even the box from -10 to 10 around points that span 0 to 1 must stay as
// loose as it was. Only a move makes the writer compute a box.
TEST(Lwo2Write, AnUnmovedFileComesBackByteForByte) {
    // Odd-sized chunks with their padding, chunks the reader does not know, a box looser
    // than the points, and bytes after the FORM.
    const std::string bytes = form(chunk("TAGS", s0("Default") + s0("Odd")) + chunk("XTRA", "abc") + layr(0) +
                                   pnts(kQuad) + bbox({-10, -10, -10}, {10, 10, 10}) + pols("FACE", {{{0, 1, 2, 3}}}) +
                                   chunk("PTAG", "SURF" + vx(0) + u2(0)) + layr(1) + pnts(kQuad)) +
                              "trailing";
    const ScratchDir dir;
    const MeshFile file = readBytesAs(dir, bytes);
    file.write(dir / "out.lwo");
    EXPECT_EQ(readBytes(dir / "out.lwo"), bytes);
}

TEST(Lwo2Write, AMovedPointChangesOnlyItsCoordinatesAndItsLayersBox) {
    // Each layout built twice, before and after the move: the written file must be the
    // second, byte for byte.
    using Build = std::string (*)(const std::vector<Point> &, const Point &, const Point &);
    struct Case {
        const char *name;
        // Takes the points and the two corners of the first layer's box; everything else in the
        // layout is fixed, so any other byte the writer touched shows as a difference.
        Build build;
        bool hasBox;
    };
    const Case cases[] = {
        {"a box and a second layer with its own",
         [](const std::vector<Point> &points, const Point &min, const Point &max) {
             // The second layer has the same four points as the first before the move, but its own
             // box, which must not follow the first layer's.
             return form(chunk("TAGS", s0("Default")) + layr(0) + pnts(points) + bbox(min, max) +
                         pols("FACE", {{{0, 1, 2, 3}}}) + chunk("ODD ", "x") + layr(1) + pnts(kQuad) +
                         bbox({0, 0, 0}, {1, 1, 0}) + pols("FACE", {{{0, 1, 2}}}));
         },
         true},
        {"no box",
         [](const std::vector<Point> &points, const Point &, const Point &) {
             // The only box stands in a layer without points. It must stay as it is, and the moved
             // layer must not be given one.
             return form(layr(0) + pnts(points) + pols("FACE", {{{0, 1, 2, 3}}}) + layr(1) +
                         bbox({0, 0, 0}, {1, 1, 0}));
         },
         false},
        {"points and box before any LAYR",
         [](const std::vector<Point> &points, const Point &min, const Point &max) {
             return form(pnts(points) + bbox(min, max) + pols("CURV", {{{0, 1, 2, 3}, 1}}));
         },
         true},
    };
    const ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The box starts out far too large, so the test can tell a box worked out anew from one
        // merely stretched to take in the moved point.
        MeshFile file = readBytesAs(dir, c.build(kQuad, {-10, -10, -10}, {10, 10, 10}));
        // 0.1 is no float: it is written as the nearest one.
        file.setPosition(2, {0.1, 5, -3});
        file.write(dir / "out.lwo");
        std::vector<Point> moved = kQuad;
        moved[2] = {0.1f, 5, -3};
        // With point 2 at (0.1, 5, -3) the others still span 0 to 1 in x and y at z = 0. The box
        // is thus {0, 0, -3} to {1, 5, 0}: x keeps its 1 from point 1, and nothing of the old 10
        // is left.
        EXPECT_EQ(readBytes(dir / "out.lwo"), c.build(moved, {0, 0, -3}, {1, 5, 0}));
        const MeshFile back = MeshFile::read(dir / "out.lwo");
        // The value read back is 0.1f widened, which is not the double 0.1 that was set, so
        // comparing with 0.1 itself would fail.
        EXPECT_EQ(back.points()[2], (Position{static_cast<double>(0.1f), 5, -3}));
        EXPECT_EQ(back.polygons(), file.polygons());
    }
}

TEST(Lwo2Write, MovedPointsAtTheEdgesOfWriteBlocksChangeOnlyTheirBytes) {
    // Points go out in blocks of thousands: moves at both ends of a block, and a block
    // with none between blocks with some.
    std::vector<Point> points;  // a 100 x 70 grid
    points.reserve(7000);
    for (int y = 0; y < 70; ++y) {
        // Point x + 100 * y sits at (x, y), so the face 0, 1, 101, 100 is the grid's first cell.
        for (int x = 0; x < 100; ++x) {
            points.push_back({static_cast<float>(x), static_cast<float>(y), 0.5f});
        }
    }
    const auto build = [](const std::vector<Point> &ps, const Point &min, const Point &max) {
        return form(layr(0) + pnts(ps) + bbox(min, max) + pols("FACE", {{{0, 1, 101, 100}}}) + chunk("TAIL", "x"));
    };
    const ScratchDir dir;
    MeshFile file = readBytesAs(dir, build(points, {0, 0, 0.5f}, {99, 69, 0.5f}));
    std::vector<Point> moved = points;
    // The first and last points, the neighbours 2047 and 2048, and 4096. The long runs between
    // them are unmoved and must come out unchanged.
    for (const int point : {0, 2047, 2048, 4096, 6999}) {
        // The index becomes z, so bytes written for the wrong point would show. Whole numbers this
        // small are exact as floats.
        file.setPosition(point, {-1, 2, static_cast<double>(point)});
        moved[static_cast<std::size_t>(point)] = {-1, 2, static_cast<float>(point)};
    }
    file.write(dir / "out.lwo");
    // The new box takes x = -1 from the moved points, z = 0 from point 0 and z = 6999 from the
    // last. 99 and 69 stay the upper x and y, as other points of the last column and row have not
    // moved.
    EXPECT_EQ(readBytes(dir / "out.lwo"), build(moved, {-1, 0, 0}, {99, 69, 6999}));
}

TEST(Lwo2Write, AMovedPointInALaterLayerChangesThatLayersBoxAlone) {
    // The second layer's box precedes its points, so its new value depends on points stored
    // further on in the file. The first layer's loose box is fixed in the builder and must
    // survive.
    const auto build = [](const std::vector<Point> &second, const Point &min, const Point &max) {
        return form(layr(0) + pnts(kQuad) + bbox({-10, -10, -10}, {10, 10, 10}) + pols("FACE", {{{0, 1, 2}}}) +
                    layr(1) + bbox(min, max) + pnts(second) + pols("FACE", {{{0, 1, 2}}}));
    };
    const ScratchDir dir;
    MeshFile file = readBytesAs(dir, build(kQuad, {-20, -20, -20}, {20, 20, 20}));
    // Point 1 of the second layer; its box comes before its points.
    file.setPosition(5, {0.5, 7, 2});
    file.write(dir / "out.lwo");
    std::vector<Point> moved = kQuad;
    moved[1] = {0.5f, 7, 2};
    // Index 5 less the first layer's four points is point 1 here, now (0.5, 7, 2). Point 2 still
    // gives x = 1, hence the box {0, 0, 0} to {1, 7, 2}.
    EXPECT_EQ(readBytes(dir / "out.lwo"), build(moved, {0, 0, 0}, {1, 7, 2}));
}

// A point of a later layer: its coordinates and its layer's box change, nothing else.
TEST(Lwo2Write, AMovedPointOfALaterLayerChangesItsLayersBytesAlone) {
    // The moved layer lies between two others whose boxes are both looser than their points, so
    // recomputing the box of either neighbour would change bytes.
    const auto build = [](const Point &moved, const Point &min, const Point &max) {
        return form(layr(0) + pnts(kQuad) + bbox({-1, -1, -1}, {2, 2, 2}) + pols("FACE", {{{0, 1, 2, 3}}}) +
                    layr(1, "b") + pnts({{0, 0, 0}, moved, {1, 1, 0}}) + bbox(min, max) + pols("FACE", {{{0, 1, 2}}}) +
                    layr(2) + pnts(kQuad) + bbox({-9, -9, -9}, {9, 9, 9}));
    };
    const ScratchDir dir;
    MeshFile file = readBytesAs(dir, build({1, 0, 0}, {-5, -5, -5}, {5, 5, 5}));
    // 4 + 3 + 4 points. The middle layer holds 4 to 6, which makes 5 the point that the builder
    // takes as a parameter.
    ASSERT_EQ(file.points().size(), 11u);
    file.setPosition(5, {0.5, 4, -2});
    file.write(dir / "out.lwo");
    EXPECT_EQ(readBytes(dir / "out.lwo"), build({0.5f, 4, -2}, {0, 0, -2}, {1, 4, 0}));
}

// A layer of two point lists: the quad, then in a second PNTS two points, the last of
// which moves out to 33.3, a value no float holds.
const Position kFarMove = {33.3, -1, 0.5};

// Placed after the quad, these are points 4 and 5 of the layer, and the second is the one that
// moves. 33.3F is the float nearest to the 33.3 that is set, so the expected bytes hold what the
// writer must round to.
std::string secondPoints(bool moved) { return pnts({{2, 2, 2}, moved ? Point{33.3F, -1, 0.5F} : Point{3, 3, 3}}); }

// The layer's box: one its writer made too loose, and the box of all six points once moved.
std::string layerBox(bool moved) { return moved ? bbox({0, -1, 0}, {33.3F, 2, 2}) : bbox({0, 0, 0}, {9, 9, 9}); }

// A box that no point of its layer reaches, kept as it is where nothing moved.
std::string wrongBox() { return bbox({-7, 5, 5}, {6, 6, 8}); }

TEST(Lwo2Write, EveryBoxOfAMovedLayerBoundsAllOfItsPoints) {
    // Each file built twice, before and after the moves: the written file must be the
    // second, byte for byte, from the file on disk and from its bytes in memory alike.
    struct Case {
        const char *name;
        // build(false) is the file that is read and build(true) the one expected after the moves.
        // Pieces that do not depend on the argument are those that must not change.
        std::string (*build)(bool moved);
        // Indices run over the whole file. The second layer's moved point is 11: six points in the
        // first layer, four in its own quad, then the second of its second list.
        std::vector<std::pair<int, Position>> moves;
    };
    const Case cases[] = {
        {"the box before both point lists, the move in the second",
         [](bool moved) {
             return form(layr(0) + layerBox(moved) + pnts(kQuad) + secondPoints(moved) + pols("FACE", {{{0, 1}}}));
         },
         {{5, kFarMove}}},
        {"the box between the point lists",
         [](bool moved) { return form(layr(0) + pnts(kQuad) + layerBox(moved) + secondPoints(moved)); },
         {{5, kFarMove}}},
        // The second list alone would give a box from x 2.
        {"the box after both point lists",
         [](bool moved) {
             return form(layr(0) + pnts(kQuad) + pols("FACE", {{{0, 1, 2}}}) + secondPoints(moved) +
                         pols("FACE", {{{0, 1}}}) + layerBox(moved) + chunk("TAIL", "x"));
         },
         {{5, kFarMove}}},
        {"a move in each point list",
         [](bool moved) {
             // The corners come from different lists: x = -4 from the first, y = -1 and x = 33.3
             // from the second, so neither list alone gives the box.
             return form(layr(0) + pnts({{0, 0, 0}, moved ? Point{-4, 1, 0} : Point{1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
                         secondPoints(moved) + (moved ? bbox({-4, -1, 0}, {33.3F, 2, 2}) : bbox({0, 0, 0}, {9, 9, 9})));
         },
         {{1, {-4, 1, 0}}, {5, kFarMove}}},
        {"two boxes around one point list",
         [](bool moved) {
             // Both boxes must end up as {0, 0, 0} to {1, 1, 5}, including the first, which did
             // not fit the points before the move.
             return form(layr(0) + (moved ? bbox({0, 0, 0}, {1, 1, 5}) : wrongBox()) +
                         pnts({{0, 0, 0}, {1, 0, 0}, moved ? Point{1, 1, 5} : Point{1, 1, 0}, {0, 1, 0}}) +
                         (moved ? bbox({0, 0, 0}, {1, 1, 5}) : bbox({0, 0, 0}, {1, 1, 0})));
         },
         {{2, {1, 1, 5}}}},
        {"three boxes in a layer of two point lists",
         [](bool moved) {
             // The last box fitted the second list alone. It too must become the box of all six
             // points, so that the layer's three boxes end up equal.
             return form(layr(0) + (moved ? layerBox(true) : wrongBox()) + pnts(kQuad) + layerBox(moved) +
                         secondPoints(moved) + (moved ? layerBox(true) : bbox({2, 2, 2}, {3, 3, 3})));
         },
         {{5, kFarMove}}},
        {"two layers, the first moved, the second's wrong boxes kept",
         [](bool moved) {
             // The second layer's boxes are wrong both before and after its points, and stay
             // wrong: a layer without a move is not put right.
             return form(layr(0) + pnts(kQuad) + secondPoints(moved) + layerBox(moved) + layr(1) + wrongBox() +
                         pnts(kQuad) + pnts(kQuad) + wrongBox());
         },
         {{5, kFarMove}}},
        {"two layers, the second moved, the first's wrong boxes kept",
         [](bool moved) {
             // The first layer has the same points as the second but uses secondPoints(false)
             // throughout, so a move applied to the wrong layer would show in its coordinates as
             // well as in its boxes.
             return form(layr(0) + pnts(kQuad) + wrongBox() + secondPoints(false) + wrongBox() + layr(1) + pnts(kQuad) +
                         secondPoints(moved) + layerBox(moved));
         },
         {{11, kFarMove}}},
        {"a layer without a box gains none",
         [](bool moved) {
             return form(layr(0) + pnts(kQuad) + secondPoints(moved) + pols("FACE", {{{0, 1}}}) + layr(1) +
                         pnts(kQuad) + wrongBox());
         },
         {{5, kFarMove}}},
        {"points before any LAYR, in two lists",
         [](bool moved) {
             // The LAYR that follows ends the unnamed first layer, so its box covers the two lists
             // before it and not the quad after it.
             return form(pnts(kQuad) + layerBox(moved) + secondPoints(moved) + layr(1) + pnts(kQuad) + wrongBox());
         },
         {{5, kFarMove}}},
        {"a layer with a box but no points beside a moved one",
         [](bool moved) { return form(layr(0) + wrongBox() + layr(1) + pnts(kQuad) + secondPoints(moved)); },
         {{5, kFarMove}}},
    };
    const ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshFile fromDisk = readBytesAs(dir, c.build(false));
        // parse gets the format as an argument, and the file's name beside the bytes. Both objects
        // start from equal bytes and get equal moves, so their output must agree as well.
        MeshFile inMemory = MeshFile::parse(c.build(false), Format::Lwo2, "mesh.lwo");
        for (const auto &[point, position] : c.moves) {
            fromDisk.setPosition(point, position);
            inMemory.setPosition(point, position);
        }
        const std::string expected = c.build(true);
        fromDisk.write(dir / "out.lwo");
        EXPECT_EQ(readBytes(dir / "out.lwo"), expected);
        EXPECT_EQ(inMemory.contents(Format::Lwo2, "mesh.lwo"), expected);
    }
}

// The largest float is about 3.4e38, so 1e39 is a fine double but has no finite float to be stored
// as.
TEST(Lwo2Write, ACoordinateBeyondFloatRangeIsRefusedAndTheFileKept) {
    const std::string bytes = form(layr(0) + pnts(kQuad) + bbox({0, 0, 0}, {1, 1, 0}));
    const ScratchDir dir;
    MeshFile file = readBytesAs(dir, bytes);
    // Outside the try on purpose of the check: the position is accepted here, and the refusal has
    // to come from write.
    file.setPosition(1, {0, 1e39, 0});
    try {
        // The target is the very file that was read, so a write that began before finding the bad
        // coordinate would damage the only copy.
        file.write(dir / "mesh.lwo");
        ADD_FAILURE() << "written";
    } catch (const MeshFileError &error) {
        EXPECT_NE(std::string(error.what()).find((dir / "mesh.lwo").string()), std::string::npos) << error.what();
    }
    EXPECT_EQ(readBytes(dir / "mesh.lwo"), bytes);
}

}  // namespace
}  // namespace quorbel::meshio::test
