// The mesh file harnesses' checks, for a file of either format: read or refused, written
// back unchanged, and written with moved points, in its own format and in the other,
// reads back with the points it was given; a conversion that lists no losses reads back
// the same points, polygons and selection sets.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "meshio/mesh_file.h"

namespace quorbel::fuzz {

// Moved points' new places: a third and a tenth, which float32 must round, a tiny and a
// large magnitude, and a negative zero.
inline constexpr std::array<meshio::Position, 3> kNewPlaces = {{
    {1.0 / 3.0, -0.1, 2.5e-7},
    {-1.0e30, 0.0, 12345.678},
    {-0.0, 3.0e38, -7.0},
}};

// The value a coordinate reads back as from a file of `format`.
inline double stored(double value, meshio::Format format) {
    return format == meshio::Format::Lwo2 ? static_cast<double>(static_cast<float>(value)) : value;
}

inline bool samePolygons(const meshio::MeshFile &a, const meshio::MeshFile &b) {
    if (a.polygons().size() != b.polygons().size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.polygons().size(); ++i) {
        const meshio::Polygon &p = a.polygons()[i];
        const meshio::Polygon &q = b.polygons()[i];
        if (p.type != q.type || p.points != q.points || p.flags != q.flags) {
            return false;
        }
    }
    return true;
}

inline bool sameSelectionSets(const meshio::MeshFile &a, const meshio::MeshFile &b) {
    if (a.selectionSets().size() != b.selectionSets().size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.selectionSets().size(); ++i) {
        if (a.selectionSets()[i].name != b.selectionSets()[i].name ||
            a.selectionSets()[i].points != b.selectionSets()[i].points) {
            return false;
        }
    }
    return true;
}

// Every point of `read` is `expected`'s, as stored in read's format.
inline bool samePoints(const meshio::MeshFile &read, const meshio::MeshFile &expected) {
    if (read.points().size() != expected.points().size()) {
        return false;
    }
    for (std::size_t i = 0; i < read.points().size(); ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (!sameBits(read.points()[i][k], stored(expected.points()[i][k], read.format()))) {
                return false;
            }
        }
    }
    return true;
}

inline void checkMeshFile(const std::uint8_t *data, std::size_t size, meshio::Format format) {
    using meshio::Format;
    using meshio::MeshFile;
    using meshio::MeshFileError;
    const std::string name = "fuzz input";
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    MeshFile file;
    try {
        file = MeshFile::parse(bytes, format, name);
    } catch (const MeshFileError &) {
        return;
    }
    const auto pointCount = static_cast<int>(file.points().size());
    for (const meshio::Polygon &polygon : file.polygons()) {
        for (int point : polygon.points) {
            require(point >= 0 && point < pointCount, "polygons name points of the file");
        }
    }
    for (const meshio::SelectionSet &set : file.selectionSets()) {
        for (int point : set.points) {
            require(point >= 0 && point < pointCount, "selection sets name points of the file");
        }
    }
    require(file.contents(format, name) == bytes, "an unedited file is written back byte for byte");
    require(file.conversionLosses(format).empty(), "writing a file in its own format loses nothing");

    // Every other point moved, the first few of them.
    MeshFile edited = file;
    for (int i = 0; i < pointCount && i < 2 * static_cast<int>(kNewPlaces.size()); i += 2) {
        edited.setPosition(i, kNewPlaces[static_cast<std::size_t>(i / 2)]);
    }
    const MeshFile patched = MeshFile::parse(edited.contents(format, name), format, name);
    require(samePoints(patched, edited), "a patched file reads back with its moved and unmoved points");
    require(samePolygons(patched, file), "a patched file keeps its polygons");
    require(sameSelectionSets(patched, file), "a patched file keeps its selection sets");

    // In the other format a plain file is written, or the points refused (not finite, or
    // beyond float32, or a polygon too long for LWO2).
    const Format other = format == Format::Obj ? Format::Lwo2 : Format::Obj;
    std::string converted;
    try {
        converted = edited.contents(other, name);
    } catch (const MeshFileError &) {
        return;
    }
    const MeshFile back = MeshFile::parse(converted, other, name);
    require(samePoints(back, edited), "a file written in the other format reads back with the same points");
    if (edited.conversionLosses(other).empty()) {
        bool exact = true;
        for (std::size_t i = 0; i < back.points().size(); ++i) {
            for (std::size_t k = 0; k < 3; ++k) {
                exact = exact && sameBits(back.points()[i][k], edited.points()[i][k]);
            }
        }
        require(exact && samePolygons(back, edited) && sameSelectionSets(back, edited),
                "a conversion that lists no losses loses nothing");
    }
}

}  // namespace quorbel::fuzz
