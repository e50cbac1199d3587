// Reading only regular files, whole, and no more of them than they held when opened: what
// is not one is refused at once, never read from or waited on.
#include "meshio/read_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <string>

#include "meshio/mesh_file.h"
#include "tests/meshio/support.h"

namespace quorbel::meshio::test {
namespace {

// The message of the Error that `read` throws for `path`, or "read" when it reads. A
// read that still blocks after a while is unblocked by opening the FIFO for writing, and
// fails.
template <typename Error, typename Read>
std::string refusal(const fs::path &path, Read read) {
    auto reading = std::async(std::launch::async, [&path, &read]() -> std::string {
        try {
            read(path);
            return "read";
        } catch (const Error &error) {
            return error.what();
        }
    });
    if (reading.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "the read blocked";
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
    }
    return reading.get();
}

void bindSocket(const fs::path &path) {
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    ASSERT_LT(name.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    EXPECT_EQ(::bind(socket, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ::close(socket);
}

TEST(ReadRegularFile, RefusesWhatIsNotARegularFileWithoutReadingOrWaiting) {
    const struct {
        const char *name;
        std::function<void(const fs::path &)> setUp;  // makes `path` in the folder
        const char *reason;
    } rows[] = {
        {"missing", [](const fs::path &) {}, "No such file or directory"},
        {"a directory", [](const fs::path &path) { fs::create_directory(path); }, "it is a directory"},
        {"a link to a directory", [](const fs::path &path) { fs::create_directory_symlink(path.parent_path(), path); },
         "it is a directory"},
        // Nothing ever writes to it: opening it for reading would wait for ever.
        {"a FIFO without a writer", [](const fs::path &path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "it is not a regular file (a FIFO)"},
        // Reading it would never end.
        {"a link to /dev/zero", [](const fs::path &path) { fs::create_symlink("/dev/zero", path); },
         "it is not a regular file (a device)"},
        {"a link to /dev/null", [](const fs::path &path) { fs::create_symlink("/dev/null", path); },
         "it is not a regular file (a device)"},
        {"a socket", bindSocket, "it is not a regular file (a socket)"},
        {"a link to nothing", [](const fs::path &path) { fs::create_symlink("gone", path); },
         "No such file or directory"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const ScratchDir dir;
        const fs::path path = dir / "mesh.obj";
        row.setUp(path);
        const std::string expected = path.string() + ": cannot be read: " + row.reason;
        EXPECT_EQ(refusal<InputFileError>(path, readRegularFile), expected);
        // The mesh reader says the same.
        EXPECT_EQ(refusal<MeshFileError>(path, MeshFile::read), expected);
    }
}

TEST(ReadRegularFile, ReadsEveryByteOfARegularFile) {
    std::string large;
    // Past the read buffer and past the growth margin, with every byte value in it.
    for (std::size_t i = 0; i < 3 * kReadGrowthMargin + 17; ++i) {
        large += static_cast<char>(i * 7 % 256);
    }
    const struct {
        const char *name;
        std::string bytes;
    } rows[] = {
        {"empty", ""},
        {"with NUL bytes", std::string("v 1\0 2\r\n\0", 9)},
        {"larger than the margin", large},
    };
    const ScratchDir dir;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        writeBytes(dir / "file", row.bytes);
        EXPECT_EQ(readRegularFile(dir / "file"), row.bytes);
        fs::remove(dir / "link");
        fs::create_symlink(dir / "file", dir / "link");
        EXPECT_EQ(readRegularFile(dir / "link"), row.bytes);
    }
}

// Every byte BoundedInput reads, in pieces of `piece`, or the message it refuses with.
std::string readInPieces(const fs::path &path, std::uint64_t limit, std::size_t piece) {
    try {
        BoundedInput input(path, limit);
        std::string bytes;
        std::string buffer(piece, '\0');
        while (const std::size_t count = input.read(buffer.data(), buffer.size())) {
            bytes.append(buffer, 0, count);
        }
        return bytes;
    } catch (const InputFileError &error) {
        return error.what();
    }
}

// Files of /proc are regular files that say they hold 0 bytes: they show both sides of
// the bound on what is read beyond the size a file had when opened.
TEST(ReadRegularFile, ReadsNoMoreThanTheSizeItWasOpenedWithAndAMargin) {
    if (!fs::exists("/proc/self/maps")) {
        GTEST_SKIP() << "no /proc";
    }
    const std::string status = readRegularFile("/proc/self/status");
    EXPECT_EQ(status.rfind("Name:", 0), 0u) << status.substr(0, 40);

    // Every other page made inaccessible, so that each is a mapping, and a line, of its own.
    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t pages = 4096;
    void *region = ::mmap(nullptr, pages * page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    for (std::size_t i = 0; i < pages; i += 2) {
        ASSERT_EQ(::mprotect(static_cast<char *>(region) + i * page, page, PROT_NONE), 0);
    }
    try {
        const std::string maps = readRegularFile("/proc/self/maps");
        ADD_FAILURE() << "read " << maps.size() << " bytes of a file that had 0";
    } catch (const InputFileError &error) {
        EXPECT_EQ(std::string(error.what()),
                  "/proc/self/maps: cannot be read: it grew by more than 65536 bytes while it was read");
    }
    // Read in pieces, it is bounded alike, whatever the limit.
    EXPECT_EQ(readInPieces("/proc/self/maps", kStreamLimit, 4096),
              "/proc/self/maps: cannot be read: it grew by more than 65536 bytes while it was read");
    ::munmap(region, pages * page);
}

// A file read through in pieces has the bounds of one read whole, and a limit of its own,
// told at once when the size shows it and else when the reading passes it.
TEST(BoundedInput, ReadsAFileInPiecesUpToItsLimit) {
    const ScratchDir dir;
    const fs::path file = dir / "list";
    std::string bytes;
    for (std::size_t i = 0; i < 3 * kReadGrowthMargin + 17; ++i) {
        bytes += static_cast<char>(i * 7 % 256);
    }
    writeBytes(file, bytes);
    const std::string tooLarge = file.string() + ": cannot be read: it holds more than ";
    const struct {
        const char *what;
        fs::path path;
        std::uint64_t limit;
        std::size_t piece;
        std::string expected;  // the bytes, or the start of the message
    } rows[] = {
        {"under the limit", file, bytes.size() + 1, 4096, bytes},
        {"at the limit", file, bytes.size(), 65536, bytes},
        {"in pieces of one byte", file, bytes.size(), 1, bytes},
        {"over the limit", file, bytes.size() - 1, 4096, tooLarge + std::to_string(bytes.size() - 1) + " bytes"},
        {"no file", dir / "none", 10, 4096, (dir / "none").string() + ": cannot be read: No such file or directory"},
        {"a directory", dir.path(), 10, 4096, dir.path().string() + ": cannot be read: it is a directory"},
        // Files of /proc say they hold 0 bytes: the limit is passed as they are read.
        {"a file that says it is empty", "/proc/self/status", 10, 4096,
         "/proc/self/status: cannot be read: it holds more than 10 bytes"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        if (row.path.string().starts_with("/proc") && !fs::exists(row.path)) {
            continue;
        }
        EXPECT_EQ(readInPieces(row.path, row.limit, row.piece), row.expected);
    }
}

}  // namespace
}  // namespace quorbel::meshio::test
