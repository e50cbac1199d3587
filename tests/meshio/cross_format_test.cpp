// Files written in the other format: plain files that Assimp and our reader read back the same.
#include <cfloat>
#include <gtest/gtest.h>

#include "interface/host_api.h"
#include "meshio/formats.h"
#include "meshio/mesh_file.h"
#include "tests/meshio/lwo2_builder.h"
#include "tests/meshio/support.h"

namespace quorbel::meshio::test {
namespace {

// Handed to ourFaces so that curves, patches and bones take part in the comparison with Assimp as
// well as faces.
const std::set<std::uint32_t> kAllTypes = {QB_POLYGON_FACE, QB_POLYGON_CURVE, QB_POLYGON_PATCH, QB_POLYGON_BONE};

// A box with a pyramid roof, a pentagon, a line and a polyline, at coordinates that
// float32 does not hold exactly.
constexpr const char *kHouse =
    "# house\n"
    "v 0 0 0\nv 2 0 0\nv 2 0 2\nv 0 0 2\n"
    "v 0 2 0\nv 2 2 0\nv 2 2 2\nv 0 2 2\n"
    "v 1 3.1 1\nv 0.1 -0.2 1e-3\nv 1.5 2.5 -1.5e7\n"
    "f 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n"
    "f 5 6 9\nf 6 7 9\nf 7 8 9\nf 8 5 9\n"
    "f 4 3 2 10 1\n"
    "l 7 11\n"
    "l 9 11 10\n";

// Takes each coordinate through float and back, the same trip it makes through a four-byte PNTS
// value, so the result can be compared exactly with what is read back. For example 0.1 becomes
// about 0.10000000149. The input must lie within float range, since the cast is undefined beyond
// it.
std::vector<Position> roundedToFloat(const std::vector<Position> &points) {
    std::vector<Position> out;
    out.reserve(points.size());
    for (const Position &p : points) {
        out.push_back({static_cast<double>(static_cast<float>(p[0])), static_cast<double>(static_cast<float>(p[1])),
                       static_cast<double>(static_cast<float>(p[2]))});
    }
    return out;
}

// Imports the written file with Assimp and compares its faces with those of `expected`. The
// tolerance leaves room for float32 rounding, because callers may pass the unrounded source mesh:
// 3.1 moves by about 1e-7.
void expectAssimpReadsTheSameFaces(const fs::path &written, const MeshFile &expected) {
    std::string error;
    const std::vector<Face> theirs = assimpFaces(written, error);
    // Checked before the faces, so that a failed import shows Assimp's own message and not a
    // puzzling difference in faces. The ASSERT leaves this helper only; the calling test carries
    // on.
    ASSERT_TRUE(error.empty()) << error;
    std::string difference;
    EXPECT_TRUE(sameFaces(theirs, ourFaces(expected, kAllTypes), 1e-6, difference)) << difference;
}

// Takes the house from OBJ to LWO2 and checks the result three ways: through our reader, through
// Assimp, and chunk by chunk in the raw bytes, so that an error shared by our writer and reader
// still shows.
TEST(CrossFormat, ObjWrittenAsLwo2ReadsBackTheSameHereAndInAssimp) {
    const ScratchDir dir;
    writeBytes(dir / "house.obj", kHouse);
    const MeshFile obj = MeshFile::read(dir / "house.obj");
    obj.write(dir / "house.lwo");

    const MeshFile lwo = MeshFile::read(dir / "house.lwo");
    // The write was given no format, only a name ending in .lwo, so this also checks that the OBJ
    // mesh was really converted.
    EXPECT_EQ(lwo.format(), Format::Lwo2);
    // The points are compared with the rounded source, as LWO2 stores 32-bit floats. The polygons
    // below hold only integers and must match without any rounding.
    EXPECT_EQ(lwo.points(), roundedToFloat(obj.points()));
    EXPECT_EQ(lwo.polygons(), obj.polygons());
    expectAssimpReadsTheSameFaces(dir / "house.lwo", obj);

    // Every polygon is on the one surface, and the box holds the points.
    Assimp::Importer importer;
    // The importer owns the scene, so it has to stay alive for as long as the scene is used. With
    // flags of 0 no post-processing step merges or splits meshes.
    const aiScene *scene = importer.ReadFile((dir / "house.lwo").string(), 0);
    // An ASSERT, because the loop below dereferences the scene.
    ASSERT_NE(scene, nullptr);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        aiString name;
        scene->mMaterials[scene->mMeshes[m]->mMaterialIndex]->Get(AI_MATKEY_NAME, name);
        EXPECT_STREQ(name.C_Str(), "Default");
    }
    const std::string bytes = readBytes(dir / "house.lwo");
    std::vector<std::string> ids;
    std::vector<float> box;
    // Collects the ids in file order and, from BBOX, its six floats at data offsets 0, 4, 8, 12,
    // 16 and 20: the minimum corner, then the maximum.
    for (const lwo2::ChunkAt &chunk : lwo2::chunks(bytes)) {
        ids.push_back(chunk.id);
        if (chunk.id == "BBOX") {
            for (std::size_t k = 0; k < 6; ++k) {
                box.push_back(lwo2::readF4(bytes, chunk.data + 4 * k));
            }
        }
    }
    // Pins the order as well as the presence of the chunks, so one that is added, dropped or moved
    // fails here.
    EXPECT_EQ(ids, (std::vector<std::string>{"TAGS", "LAYR", "PNTS", "BBOX", "POLS", "PTAG", "SURF"}));
    // The extremes come from the points outside the box shape: y 3.1 from the ninth, y -0.2 from
    // the tenth, z -1.5e7 from the eleventh. The literals are floats because the file holds the
    // rounded values.
    EXPECT_EQ(box, (std::vector<float>{0, -0.2f, -1.5e7f, 2, 3.1f, 2}));
}

// The opposite direction. LWO2 has polygon types that OBJ lacks, so here the geometry must survive
// while the types are flattened to faces and line segments.
TEST(CrossFormat, Lwo2WrittenAsObjReadsBackTheSameHereAndInAssimp) {
    using namespace lwo2;
    // The last two points mix fractions with very small and very large values, so the text written
    // for them needs enough digits to give the same float again.
    const std::vector<Point> points = {{0, 0, 0}, {1, 0, 0},          {1, 1, 0},
                                       {0, 1, 0}, {0.1f, 0.2f, 0.3f}, {-1e-7f, 3e8f, 2}};
    const std::string bytes = form(layr(0) + pnts(points) + pols("FACE", {{{0, 1, 2, 3}}, {{0, 4, 5}}, {{2, 5}}}) +
                                   pols("PTCH", {{{3, 2, 1, 0}}}) + pols("CURV", {{{0, 4, 5, 1}, 3}}) +
                                   pols("BONE", {{{4, 5}}}) + pick("set", {1}));
    const ScratchDir dir;
    writeBytes(dir / "mesh.lwo", bytes);
    const MeshFile lwo = MeshFile::read(dir / "mesh.lwo");
    lwo.write(dir / "mesh.obj");

    const MeshFile obj = MeshFile::read(dir / "mesh.obj");
    // The float32 coordinates come back exactly; patches are faces, and curves and
    // skelegons polylines of their points.
    EXPECT_EQ(obj.points(), lwo.points());
    // The point lists are gathered apart from the types, because each polygon of an OBJ file is
    // read as a face, those from lines included.
    std::vector<std::vector<int>> lists;
    for (const Polygon &polygon : obj.polygons()) {
        EXPECT_EQ(polygon.type, QB_POLYGON_FACE);
        lists.push_back(polygon.points);
    }
    // Six polygons become eight. The three faces and the reversed patch stay whole, the curve 0 4
    // 5 1 turns into the segments 0-4, 4-5 and 5-1, and the bone is the last 4-5. The curve's two
    // control flags do not shorten its line: both end segments are there.
    EXPECT_EQ(lists, (std::vector<std::vector<int>>{
                         {0, 1, 2, 3}, {0, 4, 5}, {2, 5}, {3, 2, 1, 0}, {0, 4}, {4, 5}, {5, 1}, {4, 5}}));
    // Compared with the OBJ as read back, not with the LWO2 mesh, which still has the curve as one
    // polygon.
    expectAssimpReadsTheSameFaces(dir / "mesh.obj", obj);
}

// Crosses the limit where an LWO2 index grows from two bytes to four. There are 65283 points, so
// the last three, 0xFF00 to 0xFF02, need the long form.
TEST(CrossFormat, ManyPointsGetFourByteIndicesThatAssimpReads) {
    std::string text;
    const int count = 0xFF00 + 3;
    for (int i = 0; i < count; ++i) {
        // Column i % 257 and row i / 257 make each point distinct, so a wrong index shows up as a
        // wrong position. Small whole numbers are exact as floats, which lets the points be
        // compared below without rounding.
        text += "v " + std::to_string(i % 257) + " " + std::to_string(i / 257) + " " + std::to_string(i % 7) + "\n";
    }
    // OBJ counts from 1, and from the end with negative numbers. The second face is 65282, 65281
    // and 65279, counted from 0; the third runs 65278, 65279, 65280, 0, so it has the last short
    // index next to the first long one.
    text += "f 1 2 3\nf -1 -2 65280\nf 65279 65280 65281 1\nl -1 1\n";
    const ScratchDir dir;
    writeBytes(dir / "many.obj", text);
    const MeshFile obj = MeshFile::read(dir / "many.obj");
    obj.write(dir / "many.lwo");
    const MeshFile lwo = MeshFile::read(dir / "many.lwo");
    EXPECT_EQ(lwo.points(), obj.points());
    EXPECT_EQ(lwo.polygons(), obj.polygons());
    expectAssimpReadsTheSameFaces(dir / "many.lwo", obj);
}

// An OBJ source yields only faces, so curves, patches and bones are passed straight to the plain
// writer here, and its bytes go to the parser without a file between them.
TEST(CrossFormat, PlainLwo2KeepsEveryTypeAndTheCurveFlags) {
    const std::vector<Position> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // A face follows the curves again, so a writer that gathered polygons by type would return
    // them in another order and fail. The curves carry the start flag, the end flag and both.
    const std::vector<Polygon> polygons = {
        {QB_POLYGON_FACE, {0, 1, 2}},
        {QB_POLYGON_CURVE, {0, 1, 2, 3}, QB_FLAG_CURVE_START_CONTROL},
        {QB_POLYGON_CURVE, {3, 2, 1}, QB_FLAG_CURVE_END_CONTROL},
        {QB_POLYGON_CURVE, {1, 2, 3}, QB_FLAG_CURVE_START_CONTROL | QB_FLAG_CURVE_END_CONTROL},
        {QB_POLYGON_FACE, {2, 3, 0}},
        {QB_POLYGON_BONE, {0, 2}},
        {QB_POLYGON_PATCH, {0, 1, 2, 3}},
    };
    const detail::Lwo2Contents back = detail::parseLwo2(detail::plainLwo2(points, polygons, "mesh.lwo"), "mesh.lwo");
    EXPECT_EQ(back.points, points);
    EXPECT_EQ(back.polygons, polygons);
}

// Each row's file and what writing it in the other format loses; none of it is lost in
// its own. A file that lists no losses must read back from the other format the same.
TEST(ConversionLosses, ListWhatThePlainFileOfTheOtherFormatChangesOrLeavesOut) {
    using namespace lwo2;
    const std::vector<Point> quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::string uv = chunk("VMAP", "TXUV" + u2(2) + s0("UV") + vx(0) + f4(0) + f4(1));
    // One row per file. The rows cover both source formats, and the expected list is always for
    // writing to the other one.
    const struct {
        const char *name;
        Format format;
        std::string bytes;
        // Whole messages in the order they are reported, so wording, singular or plural and
        // sequence are all pinned. An empty list does more than expect silence: it turns on the
        // round trip at the end of the loop.
        std::vector<std::string> losses;
    } rows[] = {
        {"LWO2 faces of two points or more",
         Format::Lwo2,
         form(layr(0) + pnts(quad) + bbox({0, 0, 0}, {1, 1, 0}) + pols("FACE", {{{0, 1, 2, 3}}, {{1, 2}}})),
         {}},
        {"LWO2 polygons that OBJ cannot hold, and selection sets",
         Format::Lwo2,
         form(pnts(quad) + pols("FACE", {{{0, 1, 2}}, {{3}}, {{}}}) + pols("PTCH", {{{0, 1, 2, 3}}}) +
              pols("CURV", {{{0, 1, 2}, 1}, {{1, 2, 3}}}) + pols("BONE", {{{0, 1}}}) + pick("Top", {0}) +
              pick("Rim", {1, 2})),
         {"2 curves become lines", "1 patch becomes a face", "1 skelegon becomes a line",
          "1 one-point polygon dropped (OBJ keeps it only as a point element)", "1 empty polygon dropped",
          "2 selection sets dropped (\"Top\", \"Rim\")"}},
        // The curve of GetLength's example: its length changes as a polyline.
        {"one curve, one set",
         Format::Lwo2,
         form(layr(0) + pnts({{0, 0, 0}, {1, 0.8f, 0}, {2, 0, 0}, {3, -0.8f, 0}, {4, 0, 0}}) +
              pols("CURV", {{{0, 1, 2, 3, 4}}}) + pick("ends", {0, 4, 2})),
         {"1 curve becomes a line", "1 selection set dropped (\"ends\")"}},
        {"set names shown visibly and cut short, and only the first few",
         Format::Lwo2,
         form(pnts(quad) + pick(std::string("a") + '\x01' + "b", {0}) +
              pick("a name longer than the line should show", {1}) + pick("c", {}) + pick("d", {}) + pick("e", {})),
         {"5 selection sets dropped (\"a\\x01b\", \"a name longer than the l...\", \"c\", \"d\", and 1 more)"}},
        // Layers become one; the chunks the reader does not read are another loss,
        // whichever layer they are in.
        {"LWO2 data the reader passes over",
         Format::Lwo2,
         form(chunk("TAGS", s0("Default")) + layr(0) + pnts(quad) + pols("FACE", {{{0, 1, 2}}}) +
              pols("SUBD", {{{0, 1, 2, 3}}, {{0, 1, 2}}}) + uv + pols("MBAL", {{{1}}}) + layr(1) + pnts(quad) +
              pick("later", {0}) + chunk("PTAG", "SURF" + vx(0) + u2(0)) + layr(2) + chunk("SURF", s0("Default"))),
         {"1 selection set dropped (\"later\")", "3 layers merged into one",
          "polygons of other types dropped: 2 SUBD, 1 MBAL", "other chunks dropped: TAGS, VMAP, PTAG, SURF"}},
        // 2^24, the largest float and the least subnormal one are all floats.
        {"OBJ coordinates that are floats",
         Format::Obj,
         "v 0.5 -2 16777216\nv -0 0.375 3.4028234663852886e38\nv 1.401298464324817e-45 0 0\nf 1 2 3\nl 3 1\n",
         {}},
        {"OBJ coordinates that floats round",
         Format::Obj,
         "v 1e-50 0 0\nv 0.1 16777217 0\n",
         {"3 coordinates round to 32-bit floats (the largest change 1)"}},
        {"one OBJ coordinate that rounds",
         Format::Obj,
         "v 1e-50 0 0\n",
         {"1 coordinate rounds to a 32-bit float (a change of 1e-50)"}},
        // Comments are no data, nor a w of 1; past eight kinds of line the rest are only counted.
        {"OBJ data the reader passes over",
         Format::Obj,
         "# c\nmtllib a.mtl\no A\nv 0 0 0 1\nv 1 0 0 0.5 0.5 0.5\nv 0 1 0 2\nvt 0 0\nvt 1 0\nvn 0 0 1\ng g\n"
         "usemtl m\ns 1\np 1\nvp 0.5\ncurv 0 1 1 2\nf 1/1/1 2/2/1 3/1/1\n",
         {"other lines dropped: 1 mtllib, 1 o, 2 vt, 1 vn, 1 g, 1 usemtl, 1 s, 1 p, and 2 more",
          "2 points' w or colour values dropped"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const MeshFile file = MeshFile::parse(row.bytes, row.format, "mesh");
        const Format other = row.format == Format::Obj ? Format::Lwo2 : Format::Obj;
        // Asked about the file's own format there is nothing to report, even for rows full of data
        // the reader passes over.
        EXPECT_TRUE(file.conversionLosses(row.format).empty());
        // In the row of rounding floats, 1e-50 becomes 0, 0.1 moves by about 1.5e-9 and 16777217,
        // which is 2^24 + 1, becomes 16777216. That makes three coordinates with a largest change
        // of 1.
        EXPECT_EQ(file.conversionLosses(other), row.losses);
        // A list without losses is a promise, so it is tested: the contents in the other format
        // are made in memory and parsed, and must give equal points and polygons.
        if (row.losses.empty()) {
            const MeshFile back = MeshFile::parse(file.contents(other, "mesh"), other, "mesh");
            EXPECT_EQ(back.points(), file.points());
            EXPECT_EQ(back.polygons(), file.polygons());
            EXPECT_TRUE(back.selectionSets().empty());
        }
    }
}

// Losses must be worked out from the current positions, not remembered from parsing. 0.1 is off by
// 1.49e-09 as a float, 0.25 is exact and clears the list, and 1/3 brings back an entry with a
// change of 9.93e-09.
TEST(ConversionLosses, CountTheCoordinatesAsTheyAreNow) {
    MeshFile file = MeshFile::parse("v 1 2 3\nv 0.1 0 0\n", Format::Obj, "mesh");
    ASSERT_EQ(file.conversionLosses(Format::Lwo2),
              (std::vector<std::string>{"1 coordinate rounds to a 32-bit float (a change of 1.49e-09)"}));
    file.setPosition(1, {0.25, 0, 0});
    EXPECT_TRUE(file.conversionLosses(Format::Lwo2).empty());
    file.setPosition(0, {1, 2, 1.0 / 3});
    EXPECT_EQ(file.conversionLosses(Format::Lwo2),
              (std::vector<std::string>{"1 coordinate rounds to a 32-bit float (a change of 9.93e-09)"}));
}

// Two limits of LWO2: a polygon's point count has ten bits, so 1023 is the most and 1024 points
// are refused, and 1e39 lies beyond the largest float, about 3.4e38.
TEST(CrossFormat, WhatLwo2CannotHoldIsRefused) {
    const ScratchDir dir;
    std::string text;
    // Grows along with the points, giving one face line that names all 1024 of them.
    std::string face = "f";
    for (int i = 1; i <= 1024; ++i) {
        text += "v " + std::to_string(i) + " 0 0\n";
        face += " " + std::to_string(i);
    }
    writeBytes(dir / "wide.obj", text + face + "\n");
    EXPECT_THROW(MeshFile::read(dir / "wide.obj").write(dir / "wide.lwo"), MeshFileError);
    writeBytes(dir / "far.obj", "v 0 0 0\nv 1 0 0\nv 0 1e39 0\nf 1 2 3\n");
    EXPECT_THROW(MeshFile::read(dir / "far.obj").write(dir / "far.lwo"), MeshFileError);
    // Refused, so not rounded: the write says why.
    EXPECT_TRUE(MeshFile::read(dir / "far.obj").conversionLosses(Format::Lwo2).empty());
    // A refused write must not leave even a partial target behind.
    EXPECT_FALSE(fs::exists(dir / "wide.lwo"));
    EXPECT_FALSE(fs::exists(dir / "far.lwo"));
}

}  // namespace
}  // namespace quorbel::meshio::test
