// LWO2 test files built chunk by chunk, independently of the reader, and a walk over a file's chunks.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quorbel::meshio::test::lwo2 {

// High byte first, as IFF files store numbers; bits above the sixteenth are dropped. The braces
// build the string from two chars, so a zero byte is kept: u2(1) is the bytes 00 01.
inline std::string u2(std::uint32_t value) {
    return {static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}

inline std::string u4(std::uint32_t value) { return u2(value >> 16) + u2(value & 0xFFFF); }

// Copies the bit pattern instead of converting the number: f4(1) is 3F 80 00 00.
inline std::string f4(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return u4(bits);
}

// The inverse of f4. All four bytes from `at` must exist.
inline float readF4(const std::string &bytes, std::size_t at) {
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        // The cast stops a byte of 0x80 or more from being sign-extended over the bits already
        // gathered.
        bits = bits << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline std::uint32_t readU4(const std::string &bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

// An index in its short form where it has one; vx4 forces the long form.
inline std::string vx(std::uint32_t index) { return index < 0xFF00 ? u2(index) : u4(0xFF000000u | index); }
// The top byte FF marks the long form, which leaves 24 bits for the index.
inline std::string vx4(std::uint32_t index) { return u4(0xFF000000u | index); }

// A null-terminated string padded to an even length.
inline std::string s0(const std::string &text) {
    // The terminator counts towards the even length: "Top" takes 4 bytes without padding, "UV"
    // takes 3 and gets one more, and an empty name takes 2.
    std::string out = text + '\0';
    if (out.size() % 2 != 0) {
        out += '\0';
    }
    return out;
}

inline std::string chunk(const std::string &id, const std::string &data) {
    // The size field leaves out the pad byte: "abc" is stored with size 3 but takes four bytes.
    std::string out = id + u4(static_cast<std::uint32_t>(data.size())) + data;
    if (data.size() % 2 != 0) {
        out += '\0';
    }
    return out;
}

inline std::string form(const std::string &chunks) { return chunk("FORM", "LWO2" + chunks); }

using Point = std::array<float, 3>;

inline std::string pnts(const std::vector<Point> &points) {
    std::string data;
    for (const Point &point : points) {
        data += f4(point[0]) + f4(point[1]) + f4(point[2]);
    }
    return chunk("PNTS", data);
}

// The corners are written as given, so a test can store a box looser than its points.
inline std::string bbox(const Point &min, const Point &max) {
    return chunk("BBOX", f4(min[0]) + f4(min[1]) + f4(min[2]) + f4(max[0]) + f4(max[1]) + f4(max[2]));
}

inline std::string layr(std::uint32_t number, const std::string &name = "") {
    return chunk("LAYR", u2(number) + u2(0) + f4(0) + f4(0) + f4(0) + s0(name));
}

// A polygon's point indices, already encoded, and its 6 flag bits.
struct Poly {
    // Plain indices counted from 0 within the layer; polygonData encodes them.
    std::vector<std::uint32_t> points;
    std::uint32_t flags = 0;
};

inline std::string polygonData(const Poly &polygon) {
    // Flags sit above a ten-bit count: flags 1 with 4 points give 0x0404. More than 1023 points
    // would spill into the flags.
    std::string data = u2(polygon.flags << 10 | static_cast<std::uint32_t>(polygon.points.size()));
    for (std::uint32_t point : polygon.points) {
        data += vx(point);
    }
    return data;
}

inline std::string pols(const std::string &type, const std::vector<Poly> &polygons) {
    std::string data = type;
    for (const Poly &polygon : polygons) {
        data += polygonData(polygon);
    }
    return chunk("POLS", data);
}

inline std::string pick(const std::string &name, const std::vector<std::uint32_t> &points) {
    // The dimension of 0 means that no values follow an index.
    std::string data = "PICK" + u2(0) + s0(name);
    for (std::uint32_t point : points) {
        data += vx(point);
    }
    return chunk("VMAP", data);
}

// One chunk of a FORM: its id and where its data starts, and its size.
struct ChunkAt {
    std::string id;
    std::size_t data;
    std::size_t size;
};

// Expects a well-formed file, as no size is checked. It starts after the 12 bytes of FORM, size
// and type, and stops at the FORM's end, so trailing bytes are not visited.
inline std::vector<ChunkAt> chunks(const std::string &file) {
    std::vector<ChunkAt> found;
    const std::size_t end = 8 + readU4(file, 4);
    for (std::size_t at = 12; at + 8 <= end;) {
        const std::size_t size = readU4(file, at + 4);
        found.push_back({file.substr(at, 4), at + 8, size});
        // Steps over the pad byte of an odd chunk, which its size does not count.
        at += 8 + size + size % 2;
    }
    return found;
}

}  // namespace quorbel::meshio::test::lwo2
