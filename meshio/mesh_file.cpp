// MeshFile: picks the format by the file name, reads whole files, replaces targets atomically.
#include "meshio/mesh_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <system_error>

#include "meshio/formats.h"

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace quorbel::meshio {

namespace {

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

std::string errnoText(int error) { return std::generic_category().message(error); }

struct FileCloser {
    void operator()(std::FILE *file) const {
        // Only read from: nothing is lost if closing fails.
        static_cast<void>(std::fclose(file));
    }
};

std::string readWhole(const fs::path &path) {
    const std::string name = path.string();
    errno = 0;
#ifdef _WIN32
    std::unique_ptr<std::FILE, FileCloser> file(_wfopen(path.c_str(), L"rb"));
#else
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
#endif
    if (!file) {
        throw MeshFileError(name + ": cannot be read: " + errnoText(errno));
    }
    std::string bytes;
    // Room for the whole file at once, so that it is not copied again as it grows.
    std::error_code sizeUnknown;
    const std::uintmax_t size = fs::file_size(path, sizeUnknown);
    if (!sizeUnknown && size < bytes.max_size()) {
        bytes.reserve(static_cast<std::size_t>(size));
    }
    char buffer[65536];
    for (;;) {
        const std::size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
        bytes.append(buffer, count);
        if (count < sizeof buffer) {
            break;
        }
    }
    if (std::ferror(file.get()) != 0) {
        // fopen accepts a directory on POSIX systems; reading it fails with EISDIR.
        throw MeshFileError(name + ": cannot be read: " + errnoText(errno != 0 ? errno : EIO));
    }
    return bytes;
}

// The system's file calls, spelt per platform: an exclusive create so that two writers
// never share a temporary file, a flush to the disk before the rename, and a rename
// that replaces an existing target.
#ifdef _WIN32
int createExclusive(const fs::path &path) {
    return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
}
long long writeSome(int fd, const char *data, std::size_t size) {
    const unsigned int chunk = size > (1u << 30) ? (1u << 30) : static_cast<unsigned int>(size);
    return _write(fd, data, chunk);
}
int flushToDisk(int fd) { return _commit(fd); }
int closeFile(int fd) { return _close(fd); }
std::error_code replaceFile(const fs::path &from, const fs::path &to) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
        return {};
    }
    return {static_cast<int>(GetLastError()), std::system_category()};
}
#else
int createExclusive(const fs::path &path) {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}
long long writeSome(int fd, const char *data, std::size_t size) { return ::write(fd, data, size); }
int flushToDisk(int fd) { return ::fsync(fd); }
int closeFile(int fd) { return ::close(fd); }
std::error_code replaceFile(const fs::path &from, const fs::path &to) {
    return std::rename(from.c_str(), to.c_str()) == 0 ? std::error_code()
                                                      : std::error_code(errno, std::generic_category());
}
#endif

std::string randomSuffix() {
    std::random_device device;
    const std::uint64_t value = (std::uint64_t{device()} << 32) ^ device();
    char text[17];
    static_cast<void>(std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value)));
    return text;
}

// Writes everything to fd and flushes it; the errno of the first failure, else 0.
int writeAll(int fd, const std::string &bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long long count = writeSome(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (count == 0) {
            return EIO;
        }
        done += static_cast<std::size_t>(count);
    }
    return flushToDisk(fd) == 0 ? 0 : errno;
}

// The bytes go to a new file beside the target, which is renamed over the target once
// it is complete: a reader sees the old file or the new one, never a part of either.
void writeAtomically(const fs::path &target, const std::string &bytes) {
    const std::string name = target.string();
    const auto fail = [&name](const std::string &reason) {
        return MeshFileError(name + ": cannot be written: " + reason);
    };

    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = target;
        temporary.replace_filename("." + target.filename().string() + "." + randomSuffix() + ".tmp");
        fd = createExclusive(temporary);
        if (fd < 0 && errno != EEXIST) {
            throw fail(errnoText(errno));
        }
    }
    if (fd < 0) {
        throw fail("no unused temporary file name beside it");
    }

    int error = writeAll(fd, bytes);
    if (closeFile(fd) != 0 && error == 0) {
        error = errno;
    }
    std::error_code ignored;
    if (error != 0) {
        fs::remove(temporary, ignored);
        throw fail(errnoText(error));
    }
    // The replacement keeps the permissions of the file it replaces.
    if (fs::is_regular_file(target, ignored)) {
        fs::permissions(temporary, fs::status(target, ignored).permissions(), ignored);
    }
    const std::error_code renamed = replaceFile(temporary, target);
    if (renamed) {
        fs::remove(temporary, ignored);
        throw fail(renamed.message());
    }
}

void checkFinite(const std::vector<Position> &points, const std::vector<bool> *only, const std::string &name) {
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (only != nullptr && !(*only)[i]) {
            continue;
        }
        for (double coordinate : points[i]) {
            if (!std::isfinite(coordinate)) {
                throw MeshFileError(name + ": point " + std::to_string(i) +
                                    " has a coordinate that is not a finite number");
            }
        }
    }
}

}  // namespace

Format formatOf(const fs::path &path) {
    const std::string extension = lowerCase(path.extension().string());
    if (extension == ".obj") {
        return Format::Obj;
    }
    if (extension == ".lwo") {
        return Format::Lwo2;
    }
    throw MeshFileError(path.string() + ": not a mesh file name (it must end in .obj or .lwo)");
}

MeshFile MeshFile::read(const fs::path &path) {
    const Format format = formatOf(path);
    return parse(readWhole(path), format, path.string());
}

MeshFile MeshFile::parse(std::string bytes, Format format, const std::string &name) {
    MeshFile file;
    file.format_ = format;
    if (format == Format::Obj) {
        detail::ObjContents contents = detail::parseObj(bytes, name);
        file.points_ = std::move(contents.points);
        file.polygons_ = std::move(contents.polygons);
        file.vertexLineStarts_ = std::move(contents.vertexLineStarts);
    } else {
        detail::Lwo2Contents contents = detail::parseLwo2(bytes, name);
        file.points_ = std::move(contents.points);
        file.polygons_ = std::move(contents.polygons);
        file.selectionSets_ = std::move(contents.selectionSets);
        file.pointsOffset_ = contents.pointsOffset;
        file.boundsOffset_ = contents.boundsOffset;
    }
    file.bytes_ = std::move(bytes);
    file.moved_.assign(file.points_.size(), false);
    return file;
}

void MeshFile::setPosition(int point, const Position &position) {
    if (point < 0 || static_cast<std::size_t>(point) >= points_.size()) {
        throw std::out_of_range("point index " + std::to_string(point) + " is out of range (" +
                                std::to_string(points_.size()) + " points in the file)");
    }
    points_[static_cast<std::size_t>(point)] = position;
    moved_[static_cast<std::size_t>(point)] = true;
}

void MeshFile::write(const fs::path &path) const { writeAtomically(path, contents(formatOf(path), path.string())); }

std::string MeshFile::contents(Format format, const std::string &name) const {
    if (format == format_) {
        checkFinite(points_, &moved_, name);
        return format_ == Format::Obj ? detail::patchObj(bytes_, vertexLineStarts_, points_, moved_)
                                      : detail::patchLwo2(bytes_, pointsOffset_, boundsOffset_, points_, moved_, name);
    }
    checkFinite(points_, nullptr, name);
    return format == Format::Obj ? detail::plainObj(points_, polygons_) : detail::plainLwo2(points_, polygons_, name);
}

}  // namespace quorbel::meshio
