// The big-endian pieces an LWO2 file is made of, for the writer and for tools that build files.
#pragma once

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "meshio/mesh_file.h"

namespace quorbel::meshio::lwo2 {

// Below this an index (a VX) takes two bytes, from it four with 0xFF in the first.
inline constexpr std::uint32_t kShortIndexLimit = 0xFF00;

inline void putU2(std::string &out, std::uint32_t value) {
    out += static_cast<char>(value >> 8 & 0xFF);
    out += static_cast<char>(value & 0xFF);
}

inline void putU4(std::string &out, std::uint32_t value) {
    putU2(out, value >> 16);
    putU2(out, value & 0xFFFF);
}

inline void putF4(std::string &out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    putU4(out, bits);
}

inline void putVx(std::string &out, std::uint32_t index) {
    if (index < kShortIndexLimit) {
        putU2(out, index);
    } else {
        putU4(out, 0xFF000000u | index);
    }
}

// A chunk: its ID, its size, its data, and a pad byte after data of odd size. `name` is
// the file, for the MeshFileError of data too large for a chunk.
inline void putChunk(std::string &out, std::string_view id, std::string_view data, const std::string &name) {
    if (data.size() > std::numeric_limits<std::uint32_t>::max() - 8) {
        throw MeshFileError(name + ": too much data for an LWO2 " + std::string(id) + " chunk");
    }
    out += id;
    putU4(out, static_cast<std::uint32_t>(data.size()));
    out += data;
    if (data.size() % 2 != 0) {
        out += '\0';
    }
}

}  // namespace quorbel::meshio::lwo2
