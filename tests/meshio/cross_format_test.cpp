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

std::vector<Position> roundedToFloat(const std::vector<Position> &points) {
    std::vector<Position> out;
    out.reserve(points.size());
    for (const Position &p : points) {
        out.push_back({static_cast<double>(static_cast<float>(p[0])), static_cast<double>(static_cast<float>(p[1])),
                       static_cast<double>(static_cast<float>(p[2]))});
    }
    return out;
}

void expectAssimpReadsTheSameFaces(const fs::path &written, const MeshFile &expected) {
    std::string error;
    const std::vector<Face> theirs = assimpFaces(written, error);
    ASSERT_TRUE(error.empty()) << error;
    std::string difference;
    EXPECT_TRUE(sameFaces(theirs, ourFaces(expected, kAllTypes), 1e-6, difference)) << difference;
}

TEST(CrossFormat, ObjWrittenAsLwo2ReadsBackTheSameHereAndInAssimp) {
    const ScratchDir dir;
    writeBytes(dir / "house.obj", kHouse);
    const MeshFile obj = MeshFile::read(dir / "house.obj");
    obj.write(dir / "house.lwo");

    const MeshFile lwo = MeshFile::read(dir / "house.lwo");
    EXPECT_EQ(lwo.format(), Format::Lwo2);
    EXPECT_EQ(lwo.points(), roundedToFloat(obj.points()));
    EXPECT_EQ(lwo.polygons(), obj.polygons());
    expectAssimpReadsTheSameFaces(dir / "house.lwo", obj);

    // Every polygon is on the one surface, and the box holds the points.
    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile((dir / "house.lwo").string(), 0);
    ASSERT_NE(scene, nullptr);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        aiString name;
        scene->mMaterials[scene->mMeshes[m]->mMaterialIndex]->Get(AI_MATKEY_NAME, name);
        EXPECT_STREQ(name.C_Str(), "Default");
    }
    const std::string bytes = readBytes(dir / "house.lwo");
    std::vector<std::string> ids;
    std::vector<float> box;
    for (const lwo2::ChunkAt &chunk : lwo2::chunks(bytes)) {
        ids.push_back(chunk.id);
        if (chunk.id == "BBOX") {
            for (std::size_t k = 0; k < 6; ++k) {
                box.push_back(lwo2::readF4(bytes, chunk.data + 4 * k));
            }
        }
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"TAGS", "LAYR", "PNTS", "BBOX", "POLS", "PTAG", "SURF"}));
    EXPECT_EQ(box, (std::vector<float>{0, -0.2f, -1.5e7f, 2, 3.1f, 2}));
}

TEST(CrossFormat, Lwo2WrittenAsObjReadsBackTheSameHereAndInAssimp) {
    using namespace lwo2;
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
    std::vector<std::vector<int>> lists;
    for (const Polygon &polygon : obj.polygons()) {
        EXPECT_EQ(polygon.type, QB_POLYGON_FACE);
        lists.push_back(polygon.points);
    }
    EXPECT_EQ(lists, (std::vector<std::vector<int>>{
                         {0, 1, 2, 3}, {0, 4, 5}, {2, 5}, {3, 2, 1, 0}, {0, 4}, {4, 5}, {5, 1}, {4, 5}}));
    expectAssimpReadsTheSameFaces(dir / "mesh.obj", obj);
}

TEST(CrossFormat, ManyPointsGetFourByteIndicesThatAssimpReads) {
    std::string text;
    const int count = 0xFF00 + 3;
    for (int i = 0; i < count; ++i) {
        text += "v " + std::to_string(i % 257) + " " + std::to_string(i / 257) + " " + std::to_string(i % 7) + "\n";
    }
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

TEST(CrossFormat, PlainLwo2KeepsEveryTypeAndTheCurveFlags) {
    const std::vector<Position> points = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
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

TEST(CrossFormat, WhatLwo2CannotHoldIsRefused) {
    const ScratchDir dir;
    std::string text;
    std::string face = "f";
    for (int i = 1; i <= 1024; ++i) {
        text += "v " + std::to_string(i) + " 0 0\n";
        face += " " + std::to_string(i);
    }
    writeBytes(dir / "wide.obj", text + face + "\n");
    EXPECT_THROW(MeshFile::read(dir / "wide.obj").write(dir / "wide.lwo"), MeshFileError);
    writeBytes(dir / "far.obj", "v 0 0 0\nv 1 0 0\nv 0 1e39 0\nf 1 2 3\n");
    EXPECT_THROW(MeshFile::read(dir / "far.obj").write(dir / "far.lwo"), MeshFileError);
    EXPECT_FALSE(fs::exists(dir / "wide.lwo"));
    EXPECT_FALSE(fs::exists(dir / "far.lwo"));
}

}  // namespace
}  // namespace quorbel::meshio::test
