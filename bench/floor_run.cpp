// quorbel_floor_run: the shortest program of quorbel-host run SetQuorbel --output on the generated grids, the
// floor quorbel_scale sets the tool beside. It does what the tool must: reads the file, parses its numbers with
// std::from_chars, checks every coordinate finite and every polygon's indices in range, checks the selection's
// indices in range and unrepeated, places the second point of each pair as SetQuorbel does, and writes
// the file back with only the moved points changed, flushed, renamed over the target, and the folder flushed.
// Nothing more: one line for any failure, only the grid's kinds of line and chunk, no layers, no report.
//   quorbel_floor_run MESH OUTPUT LENGTH all|@LIST|set:NAME
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "geometry/pair_length.h"

namespace {

using quorbel::Vector3d;

[[noreturn]] void fail(const char *what) {
    static_cast<void>(std::fprintf(stderr, "quorbel_floor_run: %s\n", what));
    std::exit(1);
}

// The file's bytes in memory that read(2) fills, not zeroed first.
std::string_view readFile(const char *path, std::unique_ptr<char[]> &bytes) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    const off_t size = fd < 0 ? -1 : ::lseek(fd, 0, SEEK_END);
    if (size < 0 || ::lseek(fd, 0, SEEK_SET) != 0) {
        fail("cannot read a file");
    }
    bytes.reset(new char[static_cast<std::size_t>(size)]);
    std::size_t done = 0;
    while (done < static_cast<std::size_t>(size)) {
        const ssize_t count = ::read(fd, bytes.get() + done, static_cast<std::size_t>(size) - done);
        if (count <= 0) {
            fail("cannot read a file");
        }
        done += static_cast<std::size_t>(count);
    }
    ::close(fd);
    return {bytes.get(), done};
}

void writeAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t count = ::write(fd, data, size);
        if (count <= 0) {
            fail("cannot write the output");
        }
        data += count;
        size -= static_cast<std::size_t>(count);
    }
}

// Small pieces gathered into writes of a mebibyte, long runs written from where they are.
struct Writer {
    static constexpr std::size_t kSize = std::size_t{1} << 20;
    int fd;
    std::unique_ptr<char[]> buffer{new char[kSize]};
    std::size_t used = 0;

    void flush() {
        writeAll(fd, buffer.get(), used);
        used = 0;
    }
    void put(const char *data, std::size_t size) {
        if (size > kSize - used) {
            flush();
            if (size >= kSize) {
                writeAll(fd, data, size);
                return;
            }
        }
        std::memcpy(buffer.get() + used, data, size);
        used += size;
    }
};

const char *skipSpaces(const char *at, const char *end) {
    while (at < end && *at == ' ') {
        ++at;
    }
    return at;
}

struct Mesh {
    std::vector<Vector3d> points;
    std::vector<std::size_t> lineStarts;  // OBJ: each point's v line
    std::size_t pointsAt = 0;             // LWO2: the PNTS data
    std::size_t boxAt = 0;                // LWO2: the BBOX data
    std::string_view picks;               // LWO2: the named PICK map's entries
};

// The v and f lines: three finite coordinates a point, three or more point numbers a face, each 1 to the
// points so far.
Mesh readObj(std::string_view text) {
    Mesh mesh;
    const char *const end = text.data() + text.size();
    for (const char *line = text.data(); line < end;) {
        const auto *newline = static_cast<const char *>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        const char *const stop = newline != nullptr ? newline : end;
        if (stop - line > 1 && line[0] == 'v' && line[1] == ' ') {
            double xyz[3];
            const char *at = line + 1;
            for (double &value : xyz) {
                const auto [next, error] = std::from_chars(skipSpaces(at, stop), stop, value);
                if (error != std::errc() || !std::isfinite(value)) {
                    fail("a coordinate that is not a finite number");
                }
                at = next;
            }
            mesh.lineStarts.push_back(static_cast<std::size_t>(line - text.data()));
            mesh.points.push_back({xyz[0], xyz[1], xyz[2]});
        } else if (stop - line > 1 && line[0] == 'f' && line[1] == ' ') {
            int corners = 0;
            for (const char *at = skipSpaces(line + 1, stop); at < stop; at = skipSpaces(at, stop), ++corners) {
                long long index = 0;
                const auto [next, error] = std::from_chars(at, stop, index);
                if (error != std::errc() || index < 1 || index > static_cast<long long>(mesh.points.size())) {
                    fail("a face's point index out of range");
                }
                at = next;
            }
            if (corners < 3) {
                fail("a face of fewer than three points");
            }
        }
        line = stop + 1;
    }
    return mesh;
}

std::uint32_t u2(const char *at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(at[0]) << 8 | static_cast<unsigned char>(at[1]));
}
std::uint32_t u4(const char *at) { return u2(at) << 16 | u2(at + 2); }

// A VX index: two bytes, or four from a 0xFF byte.
std::uint32_t vx(const char *&at) {
    const bool wide = static_cast<unsigned char>(*at) == 0xFF;
    const std::uint32_t value = wide ? u4(at) & 0xFFFFFF : u2(at);
    at += wide ? 4 : 2;
    return value;
}

// One layer's PNTS (finite float32s), BBOX, POLS (every index a point of the layer) and the PICK map named
// `set`.
Mesh readLwo2(std::string_view bytes, std::string_view set) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "FORM" || bytes.substr(8, 4) != "LWO2") {
        fail("not an LWO2 file");
    }
    Mesh mesh;
    const char *const base = bytes.data();
    for (std::size_t chunk = 12; chunk + 8 <= bytes.size();) {
        const std::string_view id = bytes.substr(chunk, 4);
        const std::size_t size = u4(base + chunk + 4);
        const std::size_t data = chunk + 8;
        if (size > bytes.size() - data) {
            fail("a chunk runs past the end of the file");
        }
        const char *const stop = base + data + size;
        if (id == "PNTS") {
            mesh.pointsAt = data;
            mesh.points.resize(size / 12);
            const char *at = base + data;
            for (Vector3d &point : mesh.points) {
                float xyz[3];
                for (float &value : xyz) {
                    const std::uint32_t bits = u4(at);
                    std::memcpy(&value, &bits, sizeof value);
                    at += 4;
                    if (!std::isfinite(value)) {
                        fail("a coordinate that is not a finite number");
                    }
                }
                point = {static_cast<double>(xyz[0]), static_cast<double>(xyz[1]), static_cast<double>(xyz[2])};
            }
        } else if (id == "BBOX") {
            mesh.boxAt = data;
        } else if (id == "POLS") {
            for (const char *at = base + data + 4; at < stop;) {
                const std::uint32_t corners = u2(at) & 0x3FF;
                at += 2;
                for (std::uint32_t i = 0; i < corners; ++i) {
                    const std::ptrdiff_t width = at < stop && static_cast<unsigned char>(*at) == 0xFF ? 4 : 2;
                    if (stop - at < width || vx(at) >= mesh.points.size()) {
                        fail("a polygon's point index out of range");
                    }
                }
            }
        } else if (id == "VMAP" && size > 6 && bytes.substr(data, 4) == "PICK" &&
                   bytes.substr(data + 6, set.size() + 1) == std::string(set) + '\0') {
            const std::size_t entries = data + 6 + ((set.size() + 2) & ~std::size_t{1});
            mesh.picks = bytes.substr(entries, data + size - entries);
        }
        chunk = data + size + size % 2;
    }
    return mesh;
}

// The selected points in order: every point, a list's indices (separated by commas, spaces or line ends), or
// a PICK map's; each in range, and none twice.
std::vector<int> selection(std::string_view how, const Mesh &mesh) {
    const std::size_t count = mesh.points.size();
    std::vector<int> points;
    if (how == "all") {
        points.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            points.push_back(static_cast<int>(i));
        }
        return points;
    }
    std::vector<bool> seen(count, false);
    const auto take = [&](std::uint64_t index) {
        if (index >= count || seen[index]) {
            fail("a selected point out of range or given twice");
        }
        seen[index] = true;
        points.push_back(static_cast<int>(index));
    };
    if (how.starts_with("set:")) {
        if (mesh.picks.data() == nullptr) {
            fail("no such selection set");
        }
        for (const char *at = mesh.picks.data(); at < mesh.picks.data() + mesh.picks.size();) {
            take(vx(at));
        }
        return points;
    }
    std::unique_ptr<char[]> bytes;
    const std::string_view list = readFile(std::string(how.substr(1)).c_str(), bytes);
    const char *const end = list.data() + list.size();
    for (const char *at = list.data(); at < end;) {
        if (*at == ',' || *at == ' ' || *at == '\t' || *at == '\r' || *at == '\n') {
            ++at;
            continue;
        }
        std::uint64_t index = 0;
        const auto [next, error] = std::from_chars(at, end, index);
        if (error != std::errc()) {
            fail("a list item that is not an index");
        }
        take(index);
        at = next;
    }
    return points;
}

void putF4(char *at, double value) {
    const auto stored = static_cast<float>(value);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &stored, sizeof bits);
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<char>(bits >> (24 - 8 * i) & 0xFF);
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 5) {
        fail("usage: quorbel_floor_run MESH OUTPUT LENGTH all|@LIST|set:NAME");
    }
    const std::string_view path = argv[1];
    const bool obj = path.ends_with(".obj");
    std::unique_ptr<char[]> storage;
    const std::string_view bytes = readFile(argv[1], storage);
    const std::string_view how = argv[4];
    Mesh mesh = obj ? readObj(bytes) : readLwo2(bytes, how.starts_with("set:") ? how.substr(4) : "");
    const std::vector<int> selected = selection(how, mesh);

    // SetQuorbel's pairs as its panel opens, "1 : 2" for an even count and "1:n/2" for an odd; every place
    // finite before any move.
    const double length = std::strtod(argv[3], nullptr);
    const int count = static_cast<int>(selected.size());
    const auto mode = count % 2 == 0 ? quorbel::PairingMode::Consecutive : quorbel::PairingMode::Mirrored;
    std::vector<bool> moved(mesh.points.size(), false);
    for (int i = 0; i < quorbel::pairCount(mode, count); ++i) {
        const quorbel::PointPair pair = quorbel::pairAt(mode, count, i);
        const auto anchor = static_cast<std::size_t>(selected[static_cast<std::size_t>(pair.first)]);
        const auto second = static_cast<std::size_t>(selected[static_cast<std::size_t>(pair.second)]);
        mesh.points[second] = quorbel::placeAtLength(mesh.points[anchor], mesh.points[second], length);
        if (!quorbel::isFinite(mesh.points[second])) {
            fail("a place that is not finite");
        }
        moved[second] = true;
    }

    const std::string target = argv[2];
    const std::string temporary = target + ".floor";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        fail("cannot write the output");
    }
    if (obj) {
        Writer out{fd};
        std::size_t copied = 0;
        for (std::size_t p = 0; p < mesh.points.size(); ++p) {
            if (!moved[p]) {
                continue;
            }
            const std::size_t start = mesh.lineStarts[p];
            out.put(bytes.data() + copied, start - copied);
            char line[80] = "v";
            char *at = line + 1;
            for (const double value : {mesh.points[p].x, mesh.points[p].y, mesh.points[p].z}) {
                *at++ = ' ';
                at = std::to_chars(at, line + sizeof line, value).ptr;
            }
            *at++ = '\n';
            out.put(line, static_cast<std::size_t>(at - line));
            copied = bytes.find('\n', start) + 1;
        }
        out.put(bytes.data() + copied, bytes.size() - copied);
        out.flush();
    } else {
        // Patched in place, the layer's box from every point as float32 holds it.
        char *const base = storage.get();
        float low[3];
        float high[3];
        for (std::size_t p = 0; p < mesh.points.size(); ++p) {
            const double xyz[3] = {mesh.points[p].x, mesh.points[p].y, mesh.points[p].z};
            for (int k = 0; k < 3; ++k) {
                const auto value = static_cast<float>(xyz[k]);
                low[k] = p == 0 ? value : std::min(low[k], value);
                high[k] = p == 0 ? value : std::max(high[k], value);
                if (moved[p]) {
                    putF4(base + mesh.pointsAt + 12 * p + 4 * static_cast<std::size_t>(k), xyz[k]);
                }
            }
        }
        for (int k = 0; k < 3 && mesh.boxAt != 0; ++k) {
            putF4(base + mesh.boxAt + 4 * static_cast<std::size_t>(k), static_cast<double>(low[k]));
            putF4(base + mesh.boxAt + 12 + 4 * static_cast<std::size_t>(k), static_cast<double>(high[k]));
        }
        writeAll(fd, bytes.data(), bytes.size());
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(temporary.c_str(), target.c_str()) != 0) {
        fail("cannot write the output");
    }
    const std::size_t slash = target.rfind('/');
    const int folder = ::open(slash == std::string::npos ? "." : target.substr(0, slash + 1).c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0) {
        fail("cannot flush the output's folder");
    }
    ::close(folder);
    std::printf("%d points moved\n", quorbel::pairCount(mode, count));
    return 0;
}
