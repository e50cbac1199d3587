// Shared by the mesh file tests: scratch directories, file bytes, faces as corners from us or from Assimp.
#pragma once

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <assimp/Importer.hpp>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "meshio/mesh_file.h"

namespace quorbel::meshio {

// For EXPECT_EQ on polygon lists.
inline bool operator==(const Polygon &a, const Polygon &b) {
    return a.type == b.type && a.points == b.points && a.flags == b.flags;
}

inline void PrintTo(const Polygon &polygon, std::ostream *out) {
    const char type[] = {static_cast<char>(polygon.type >> 24), static_cast<char>(polygon.type >> 16 & 0xFF),
                         static_cast<char>(polygon.type >> 8 & 0xFF), static_cast<char>(polygon.type & 0xFF), '\0'};
    *out << type << " flags " << polygon.flags << " points";
    for (int point : polygon.points) {
        *out << ' ' << point;
    }
}

}  // namespace quorbel::meshio

namespace quorbel::meshio::test {

namespace fs = std::filesystem;

// A directory of its own under the system's temporary directory, removed afterwards.
class ScratchDir {
  public:
    ScratchDir() {
        static std::atomic<int> counter{0};
        const auto base = fs::temp_directory_path();
        for (;;) {
            path_ = base / ("meshio_tests_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
            if (fs::create_directory(path_)) {
                break;
            }
        }
    }
    ~ScratchDir() {
        std::error_code ignored;
        // A test may leave a directory unwritable; make it removable again.
        for (const auto &entry : fs::recursive_directory_iterator(path_, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const fs::path &path() const { return path_; }
    fs::path operator/(const std::string &name) const { return path_ / name; }

  private:
    fs::path path_;
};

// By size, not through stream iterators, whose inlined buffer code GCC warns about at -O2.
inline std::string readBytes(const fs::path &path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

inline void writeBytes(const fs::path &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The names in a directory, to see that nothing was left behind.
inline std::set<std::string> listing(const fs::path &directory) {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto &entry : fs::directory_iterator(directory, ignored)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// A face as its corners' positions, rotated to start at its least corner, so that two
// readers' faces compare equal whichever corner they start at.
using Corner = std::array<double, 3>;
using Face = std::vector<Corner>;

inline Face canonical(Face face) {
    if (!face.empty()) {
        std::rotate(face.begin(), std::min_element(face.begin(), face.end()), face.end());
    }
    return face;
}

inline std::vector<Face> sortedFaces(std::vector<Face> faces) {
    for (Face &face : faces) {
        face = canonical(std::move(face));
    }
    std::sort(faces.begin(), faces.end());
    return faces;
}

// Our reader's polygons of the given types as faces, coordinates rounded to float as
// Assimp holds them.
inline std::vector<Face> ourFaces(const MeshFile &file, const std::set<std::uint32_t> &types) {
    std::vector<Face> faces;
    for (const Polygon &polygon : file.polygons()) {
        if (types.count(polygon.type) == 0) {
            continue;
        }
        Face face;
        for (int point : polygon.points) {
            const Position &p = file.points()[static_cast<std::size_t>(point)];
            face.push_back({static_cast<double>(static_cast<float>(p[0])),
                            static_cast<double>(static_cast<float>(p[1])),
                            static_cast<double>(static_cast<float>(p[2]))});
        }
        faces.push_back(std::move(face));
    }
    return sortedFaces(std::move(faces));
}

// Assimp's faces of every mesh, with at least `minCorners` corners. Assimp keeps one
// vertex per face corner, so faces are compared by their corners' positions. Empty
// with `error` set when Assimp cannot read the file.
//
// Assimp turns LWO2's left-handed coordinates right-handed: it negates z, which also
// turns the faces' winding, so both are turned back here.
inline std::vector<Face> assimpFaces(const fs::path &path, std::string &error, unsigned minCorners = 1) {
    const bool lwo2 = path.extension() == ".lwo";
    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(path.string(), 0);
    std::vector<Face> faces;
    if (scene == nullptr) {
        error = importer.GetErrorString();
        return faces;
    }
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh *mesh = scene->mMeshes[m];
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace &source = mesh->mFaces[f];
            if (source.mNumIndices < minCorners) {
                continue;
            }
            Face face;
            for (unsigned i = 0; i < source.mNumIndices; ++i) {
                const aiVector3D &v = mesh->mVertices[source.mIndices[i]];
                face.push_back({static_cast<double>(v.x), static_cast<double>(v.y),
                                lwo2 ? -static_cast<double>(v.z) : static_cast<double>(v.z)});
            }
            if (lwo2) {
                std::reverse(face.begin(), face.end());
            }
            faces.push_back(std::move(face));
        }
    }
    return sortedFaces(std::move(faces));
}

// Two sorted face lists, equal within `tolerance` per coordinate; the first difference
// is described in `difference`.
inline bool sameFaces(const std::vector<Face> &a, const std::vector<Face> &b, double tolerance,
                      std::string &difference) {
    if (a.size() != b.size()) {
        difference = std::to_string(a.size()) + " faces against " + std::to_string(b.size());
        return false;
    }
    for (std::size_t f = 0; f < a.size(); ++f) {
        bool same = a[f].size() == b[f].size();
        for (std::size_t c = 0; same && c < a[f].size(); ++c) {
            for (std::size_t k = 0; k < 3; ++k) {
                same = same && std::fabs(a[f][c][k] - b[f][c][k]) <= tolerance * (1 + std::fabs(a[f][c][k]));
            }
        }
        if (!same) {
            std::ostringstream text;
            text << "face " << f << " differs: " << a[f].size() << " corners, first at (" << a[f][0][0] << ", "
                 << a[f][0][1] << ", " << a[f][0][2] << ") against " << b[f].size() << " corners, first at ("
                 << b[f][0][0] << ", " << b[f][0][1] << ", " << b[f][0][2] << ")";
            difference = text.str();
            return false;
        }
    }
    return true;
}

}  // namespace quorbel::meshio::test
