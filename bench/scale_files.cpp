// The generated grid, written as OBJ text and as LWO2 chunks from meshio's big-endian pieces.
#include "bench/scale_files.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string_view>

#include "meshio/lwo2_chunks.h"

namespace quorbel::bench {

namespace {

using meshio::lwo2::putF4;
using meshio::lwo2::putU2;
using meshio::lwo2::putVx;

// Turns one grid into the contents of the tool's inputs: an OBJ mesh, an LWO2 mesh, a point
// selection and an edge list, each built whole in memory as a string that writeFile can store.
// Both mesh formats take their points from gridPoint row by row, so index j * side + i means the
// same point throughout, though OBJ counts it from 1. Coordinates are rounded before either format
// sees them, so the float32 values come from the same decimals that the text shows.
constexpr double kSpacing = 0.01;  // metres between neighbours

struct Point {
    double x, y, z;
};

// Halves round away from zero. 1.23456789 is scaled to 1234567.89, rounded to 1234568 and scaled
// back to 1.234568.
double sixDecimals(double value) { return std::round(value * 1e6) / 1e6; }

// Column side / 2 and row side / 2 lie at 0. With side 1000 x runs from -5.00 to 4.99, with side 3
// from -0.01 to 0.01.
Point gridPoint(const Grid &grid, int i, int j) {
    const int middle = grid.side / 2;
    const double x = (i - middle) * kSpacing;
    const double y = (j - middle) * kSpacing;
    return {sixDecimals(x), sixDecimals(y), sixDecimals(0.25 * std::sin(1.3 * x) * std::cos(0.7 * y))};
}

// to_chars ignores the locale, so the decimal point stays a dot, and it writes no terminator, so
// only the characters before end are appended.
void appendFixed(std::string &out, double value) {
    char text[32];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 6);
    static_cast<void>(error);  // the grid's coordinates are a few metres at most
    out.append(text, end);
}

void appendIndex(std::string &out, long long index) {
    char text[24];
    const auto [end, error] = std::to_chars(text, text + sizeof text, index);
    static_cast<void>(error);  // 24 characters hold any long long
    out.append(text, end);
}

// The file's name in messages of meshio's chunk writer, which a grid never reaches.
const std::string kLwo2Name = "grid.lwo";

void putChunk(std::string &out, std::string_view id, const std::string &data) {
    meshio::lwo2::putChunk(out, id, data, kLwo2Name);
}

}  // namespace

std::string gridObj(const Grid &grid) {
    std::string out = "# quorbel_scale: a grid of " + std::to_string(grid.side) + " x " + std::to_string(grid.side) +
                      " points and its quads\n";
    // An estimate that spares regrowth, not a limit: a line like v -5.000000 -5.000000 -0.050000
    // takes 32 characters with its newline.
    out.reserve(static_cast<std::size_t>(grid.points()) * 32 + static_cast<std::size_t>(grid.quads()) * 32);
    for (int j = 0; j < grid.side; ++j) {
        for (int i = 0; i < grid.side; ++i) {
            const Point p = gridPoint(grid, i, j);
            out += "v ";
            appendFixed(out, p.x);
            out += ' ';
            appendFixed(out, p.y);
            out += ' ';
            appendFixed(out, p.z);
            out += '\n';
        }
    }
    for (int j = 0; j + 1 < grid.side; ++j) {
        for (int i = 0; i + 1 < grid.side; ++i) {
            // With side 3, the cell at i = 1, j = 0 has corner 2 and gives f 2 3 6 5. The cast
            // comes before the product, which could pass the range of int on a large grid.
            const long long corner = static_cast<long long>(j) * grid.side + i + 1;  // OBJ counts from 1
            out += 'f';
            for (const long long point : {corner, corner + 1, corner + 1 + grid.side, corner + grid.side}) {
                out += ' ';
                appendIndex(out, point);
            }
            out += '\n';
        }
    }
    return out;
}

std::string gridLwo2(const Grid &grid) {
    std::string form = "LWO2";
    // The explicit length keeps the NUL in the data. LWO2 strings end in a NUL and are padded to
    // an even length: Default needs one to make 8 bytes, grid needs two to make 6.
    putChunk(form, "TAGS", std::string("Default\0", 8));
    std::string layer;
    putU2(layer, 0);         // number
    putU2(layer, 0);         // flags
    layer.append(12, '\0');  // pivot
    layer += std::string("grid\0\0", 6);
    putChunk(form, "LAYR", layer);

    std::string points;
    std::array<float, 3> low{};
    std::array<float, 3> high{};
    for (int j = 0; j < grid.side; ++j) {
        for (int i = 0; i < grid.side; ++i) {
            const Point p = gridPoint(grid, i, j);
            const std::array<float, 3> stored = {static_cast<float>(p.x), static_cast<float>(p.y),
                                                 static_cast<float>(p.z)};
            for (std::size_t k = 0; k < 3; ++k) {
                putF4(points, stored[k]);
                // The first point sets both ends of the box. The stored float32 values are
                // compared, not the doubles, so the box matches PNTS exactly.
                low[k] = i == 0 && j == 0 ? stored[k] : std::fmin(low[k], stored[k]);
                high[k] = i == 0 && j == 0 ? stored[k] : std::fmax(high[k], stored[k]);
            }
        }
    }
    putChunk(form, "PNTS", points);
    std::string box;
    for (const float value : low) {
        putF4(box, value);
    }
    for (const float value : high) {
        putF4(box, value);
    }
    putChunk(form, "BBOX", box);

    std::string polygons = "FACE";
    std::string tags = "SURF";
    long long polygon = 0;
    for (int j = 0; j + 1 < grid.side; ++j) {
        for (int i = 0; i + 1 < grid.side; ++i, ++polygon) {
            const long long corner = static_cast<long long>(j) * grid.side + i;
            putU2(polygons, 4);
            // The same corners as the OBJ faces, counted from 0: the cell at i = 1, j = 0 of side
            // 3 gives 1 2 5 4.
            for (const long long point : {corner, corner + 1, corner + 1 + grid.side, corner + grid.side}) {
                putVx(polygons, static_cast<std::uint32_t>(point));
            }
            // polygon runs on across the rows, so it equals the quad's position in POLS.
            putVx(tags, static_cast<std::uint32_t>(polygon));
            putU2(tags, 0);  // the surface "Default"
        }
    }
    // PTAG applies to the POLS chunk before it, so the two must keep this order.
    putChunk(form, "POLS", polygons);
    putChunk(form, "PTAG", tags);

    std::string selection = "PICK";
    putU2(selection, 0);  // a selection set has no values
    selection += std::string("all\0", 4);
    for (long long point = 0; point < grid.points(); ++point) {
        putVx(selection, static_cast<std::uint32_t>(point));
    }
    putChunk(form, "VMAP", selection);

    std::string surface("Default\0\0\0", 10);  // the name, then no source surface
    std::string colour;
    for (int k = 0; k < 3; ++k) {
        putF4(colour, 0.8f);
    }
    putU2(colour, 0);  // no envelope
    surface += "COLR";
    // The length goes before the data, so colour is built apart: three 4-byte floats and a 2-byte
    // envelope index make 14.
    putU2(surface, static_cast<std::uint32_t>(colour.size()));
    surface += colour;
    putChunk(form, "SURF", surface);

    std::string file;
    // The outer length covers the type id and all the chunks, so FORM is wrapped around them last.
    putChunk(file, "FORM", form);
    return file;
}

std::string gridSelection(const Grid &grid) {
    std::string out;
    out.reserve(static_cast<std::size_t>(grid.points()) * 8);
    for (long long point = 0; point < grid.points(); ++point) {
        appendIndex(out, point);
        out += '\n';
    }
    return out;
}

long long gridEdgeCount(const Grid &grid) { return static_cast<long long>(grid.side - 1) * grid.side; }

// A row's last point is not joined to the next row: side 3 gives 0-1, 1-2, 3-4, 4-5, 6-7 and 7-8,
// the 6 lines that gridEdgeCount returns.
std::string gridEdges(const Grid &grid) {
    std::string out;
    out.reserve(static_cast<std::size_t>(gridEdgeCount(grid)) * 16);
    for (long long j = 0; j < grid.side; ++j) {
        for (long long i = 0; i + 1 < grid.side; ++i) {
            appendIndex(out, j * grid.side + i);
            out += '-';
            appendIndex(out, j * grid.side + i + 1);
            out += '\n';
        }
    }
    return out;
}

void writeFile(const std::filesystem::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Buffered bytes may fail only when close flushes them, so the stream is tested after it. This
    // one test also catches a failed open or write.
    if (!out) {
        throw std::runtime_error(path.string() + ": cannot be written");
    }
}

}  // namespace quorbel::bench
