// The OBJ and LWO2 readers and writers behind MeshFile, one pair per format.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "meshio/mesh_file.h"

namespace quorbel::meshio::detail {

// `text` as an error message quotes it: a NUL as \0, a backslash as \\, and any other
// byte that would cut, break or hide the line (a control character, DEL) as \xNN.
inline std::string visible(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == 0) {
            out += "\\0";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            char escape[5];
            static_cast<void>(std::snprintf(escape, sizeof escape, "\\x%02X", byte));
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

// Kinds of things a reader passed over (OBJ keywords, LWO2 chunk IDs), counted in the
// order they first appear. Only the first few kinds are told apart, so that a file of
// endless made-up kinds costs no more than one of a few.
struct KindCounts {
    static constexpr std::size_t kMostKinds = 8;
    std::vector<std::pair<std::string, std::size_t>> kinds;
    std::size_t ofOtherKinds = 0;

    void add(std::string_view kind) {
        for (auto &[name, count] : kinds) {
            if (name == kind) {
                ++count;
                return;
            }
        }
        if (kinds.size() < kMostKinds) {
            kinds.emplace_back(kind, 1);
        } else {
            ++ofOtherKinds;
        }
    }
    bool empty() const { return kinds.empty(); }
};

// An OBJ file as read, and for each point the offset in the text of the line it came
// from (ascending, as points come in file order).
struct ObjContents {
    std::vector<Position> points;
    std::vector<Polygon> polygons;
    std::vector<std::size_t> vertexLineStarts;
    // What a plain file of the points and polygons leaves out: lines of other kinds by
    // keyword (vt, vn, g, usemtl, p, ...; comments are none), and the points with more
    // than three numbers (a w other than 1, colours).
    KindCounts otherLines;
    std::size_t pointsWithExtras = 0;
};

// `name` is what error messages call the file.
ObjContents parseObj(const std::string &text, const std::string &name);
// The file's text with the moved points' `v` lines rewritten; `vertexLineStarts` is
// parseObj's for the same text.
std::string patchObj(const std::string &text, const std::vector<std::size_t> &vertexLineStarts,
                     const std::vector<Position> &points, const std::vector<bool> &moved);
std::string plainObj(const std::vector<Position> &points, const std::vector<Polygon> &polygons);

// An LWO2 file as read, every layer, and where each layer's coordinates sit in the bytes.
struct Lwo2Contents {
    std::vector<Position> points;
    std::vector<Polygon> polygons;
    std::vector<SelectionSet> selectionSets;
    std::vector<Layer> layers;
    // Per layer: where its PNTS data starts, and its BBOX data (0 when it has none).
    std::vector<std::size_t> pointsOffsets;
    std::vector<std::size_t> boundsOffsets;
    // What a plain file of the points, polygons and selection sets leaves out: the
    // polygons of types the host has not (SUBD, MBAL), and the chunks of any other kind
    // (surfaces, UV maps, images).
    KindCounts otherPolygons;
    KindCounts otherChunks;
};

Lwo2Contents parseLwo2(const std::string &bytes, const std::string &name);
// The file's bytes with the moved points' coordinates (and the bounding box of each
// layer that holds one) replaced; `contents` is parseLwo2's layers and offsets for the
// same bytes. `name` is the target, for the error of a coordinate that float32 cannot hold.
std::string patchLwo2(std::string bytes, const std::vector<Layer> &layers,
                      const std::vector<std::size_t> &pointsOffsets, const std::vector<std::size_t> &boundsOffsets,
                      const std::vector<Position> &points, const std::vector<bool> &moved, const std::string &name);
std::string plainLwo2(const std::vector<Position> &points, const std::vector<Polygon> &polygons,
                      const std::string &name);

}  // namespace quorbel::meshio::detail
