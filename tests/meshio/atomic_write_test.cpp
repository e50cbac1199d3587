// Writes replace the target whole or not at all, and leave no temporary file behind.
#include <sys/resource.h>

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include "meshio/mesh_file.h"
#include "tests/meshio/support.h"

namespace quorbel::meshio::test {
namespace {

// A mesh whose file is larger than the smallest file size limit used below.
MeshFile movedMesh(const ScratchDir &dir) {
    std::string text;
    for (int i = 0; i < 64; ++i) {
        text += "v " + std::to_string(i) + " 0 0\n";
    }
    fs::create_directory(dir / "source");
    writeBytes(dir / "source" / "mesh.obj", text + "f 1 2 3\n");
    MeshFile file = MeshFile::read(dir / "source" / "mesh.obj");
    file.setPosition(1, {0.5, 0.25, 0.125});
    return file;
}

TEST(AtomicWrite, ReplacesTheTargetKeepingItsPermissionsAndLeavesNothingElse) {
    const ScratchDir dir;
    const MeshFile file = movedMesh(dir);
    const fs::path target = dir / "mesh.obj";
    writeBytes(target, "old\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    file.write(target);
    EXPECT_EQ(readBytes(target), readBytes(dir / "source" / "mesh.obj").replace(8, 7, "v 0.5 0.25 0.125"));
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"mesh.obj", "source"}));
    // And a target that did not exist yet.
    file.write(dir / "new.obj");
    EXPECT_EQ(readBytes(dir / "new.obj"), readBytes(target));
    EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"mesh.obj", "new.obj", "source"}));
}

// Lowers the file size limit for one case: writes past it fail with EFBIG instead of
// raising SIGXFSZ. Works for root too, unlike permissions.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = saved_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        static_cast<void>(std::signal(SIGXFSZ, previous_));
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

  private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// Writes `file` to `target`, which must fail, and checks that the target and its
// directory are as they were.
void expectFailedWriteChangesNothing(const MeshFile &file, const fs::path &target, rlim_t sizeLimit = 0) {
    const std::set<std::string> before = listing(target.parent_path());
    const bool existed = fs::is_regular_file(target);
    const std::string old = existed ? readBytes(target) : "";
    try {
        std::optional<FileSizeLimit> limit;
        if (sizeLimit != 0) {
            limit.emplace(sizeLimit);
        }
        file.write(target);
        ADD_FAILURE() << "written";
    } catch (const MeshFileError &error) {
        EXPECT_EQ(std::string(error.what()).rfind(target.string() + ": cannot be written: ", 0), 0u) << error.what();
    }
    EXPECT_EQ(listing(target.parent_path()), before);
    EXPECT_EQ(fs::is_regular_file(target), existed);
    if (existed) {
        EXPECT_EQ(readBytes(target), old);
    }
}

TEST(AtomicWrite, AFailedWriteLeavesTheTargetAsItWasAndNoTemporaryFile) {
    struct Case {
        const char *name;
        std::function<fs::path(const fs::path &)> setUp;  // makes the target's surroundings
        rlim_t sizeLimit = 0;                             // a file size limit while writing, or none
    };
    const Case cases[] = {
        {"the directory does not exist", [](const fs::path &dir) { return dir / "missing" / "mesh.obj"; }},
        // Fails at the rename, once the temporary file is complete.
        {"the target is a directory",
         [](const fs::path &dir) {
             fs::create_directories(dir / "mesh.obj" / "inside");
             return dir / "mesh.obj";
         }},
        // Fails part way through the bytes.
        {"the bytes do not all fit",
         [](const fs::path &dir) {
             writeBytes(dir / "mesh.obj", "old\n");
             return dir / "mesh.obj";
         },
         64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchDir dir;
        const MeshFile file = movedMesh(dir);
        expectFailedWriteChangesNothing(file, c.setUp(dir.path()), c.sizeLimit);
    }
}

TEST(AtomicWrite, AnUnwritableDirectoryLeavesTheTargetAsItWas) {
    const ScratchDir dir;
    const MeshFile file = movedMesh(dir);
    fs::create_directory(dir / "locked");
    writeBytes(dir / "locked" / "mesh.obj", "old\n");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    writeBytes(dir / "locked" / "probe", "");
    if (fs::exists(dir / "locked" / "probe")) {
        GTEST_SKIP() << "this user writes into a read-only directory (root)";
    }
    expectFailedWriteChangesNothing(file, dir / "locked" / "mesh.obj");
}

}  // namespace
}  // namespace quorbel::meshio::test
