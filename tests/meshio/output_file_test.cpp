// The one writer of every output file: nothing written through a planted link or into
// what is not a regular file, nothing left behind by a failure or a killed process, and
// concurrent writers never in each other's way.
#include "meshio/output_file.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/meshio/support.h"
#include "text/visible.h"

namespace quorbel::meshio::test {
namespace {

// Replaces `target`, which must fail with a message naming `given`, as messages show a
// name (a long one cut short), and `reason`.
void expectRefused(const fs::path &given, const std::string &reason) {
    try {
        replaceFile(given, "new\n");
        ADD_FAILURE() << "written";
    } catch (const OutputFileError &error) {
        EXPECT_EQ(std::string(error.what()), text::visible(given) + ": cannot be written: " + reason);
    }
}

// Pieces of every size reach the file in order: many small ones gathered, and ones
// larger than the gathering buffer written as they are.
TEST(OutputFile, AProducersPiecesReachTheFileInOrder) {
    const std::vector<std::size_t> sizes = {0, 1, 7, 1 << 20, 3, (1 << 20) - 3, 5 << 20, 1, 65536};
    std::string expected;
    char next = 'a';
    std::vector<std::string> pieces;
    for (const std::size_t size : sizes) {
        pieces.emplace_back(size, next);
        expected += pieces.back();
        next = next == 'z' ? 'a' : static_cast<char>(next + 1);
    }
    const ScratchDir dir;
    StagedFile staged(dir / "out.obj", [&](ByteSink &sink) {
        for (const std::string &piece : pieces) {
            sink.append(piece);
        }
    });
    staged.commit();
    EXPECT_EQ(readBytes(dir / "out.obj"), expected);
}

// What the producer throws passes on, and the target and the folder stay as they were.
TEST(OutputFile, AProducerThatThrowsLeavesTheTargetAsItWas) {
    const ScratchDir dir;
    writeBytes(dir / "out.obj", "old\n");
    const std::set<std::string> before = listing(dir.path());
    EXPECT_THROW(StagedFile(dir / "out.obj",
                            [](ByteSink &sink) {
                                sink.append(std::string(3 << 20, 'x'));
                                throw std::runtime_error("no more");
                            }),
                 std::runtime_error);
    EXPECT_EQ(readBytes(dir / "out.obj"), "old\n");
    EXPECT_EQ(listing(dir.path()), before);
}

TEST(OutputFile, RefusesWhatIsNotARegularFileAndChangesNothing) {
    const struct {
        const char *name;
        std::function<void(const fs::path &)> setUp;  // makes `target` in the folder
        const char *reason;
    } rows[] = {
        {"a directory", [](const fs::path &target) { fs::create_directory(target); }, "it is a directory"},
        {"a FIFO", [](const fs::path &target) { ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0); }, "it is a FIFO"},
        {"a link to a device", [](const fs::path &target) { fs::create_symlink("/dev/null", target); },
         "it is a device"},
        {"a link to a directory", [](const fs::path &target) { fs::create_symlink(target.parent_path(), target); },
         "it is a directory"},
        {"links in a loop",
         [](const fs::path &target) {
             fs::create_symlink(target.filename().string() + ".b", target);
             fs::create_symlink(target.filename(), target.string() + ".b");
         },
         "its links lead round in a loop"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const ScratchDir dir;
        const fs::path target = dir / "out.svg";
        row.setUp(target);
        const std::set<std::string> before = listing(dir.path());
        expectRefused(target, row.reason);
        // The check on its own, before anything is staged, says the same.
        try {
            checkTarget(target);
            ADD_FAILURE() << "checked";
        } catch (const OutputFileError &error) {
            EXPECT_EQ(std::string(error.what()), target.string() + ": cannot be written: " + row.reason);
        }
        EXPECT_EQ(listing(dir.path()), before);
    }
}

// Runs `check` in a child process, which may change its user or its mounts as the case
// needs, and gives its exit status: 0 held, 77 could not be set up.
int inChild(const std::function<int()> &check) {
    const pid_t child = ::fork();
    if (child == 0) {
        _exit(check());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Whether replacing `target` fails, before and while staging, with this reason alone.
bool refusedWith(const fs::path &target, const std::string &reason) {
    const std::string expected = target.string() + ": cannot be written: " + reason;
    for (const bool staging : {false, true}) {
        try {
            staging ? replaceFile(target, "new\n") : checkTarget(target);
            return false;
        } catch (const OutputFileError &error) {
            if (error.what() != expected) {
                static_cast<void>(std::fprintf(stderr, "%s\n", error.what()));
                return false;
            }
        }
    }
    return true;
}

// Why a place cannot be written is told as the system has it: a read-only file system as
// such, and a folder this user may not write by its name.
TEST(OutputFile, TellsWhyATargetsPlaceCannotBeWritten) {
    const ScratchDir dir;
    fs::create_directory(dir / "mount");
    fs::create_directory(dir / "locked");
    fs::permissions(dir / "locked",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    constexpr uid_t kNobody = 65534;
    const struct {
        const char *name;
        std::function<int()> check;
    } rows[] = {
        {"a read-only file system",
         [&] {
             // A mount of the child's own, gone with it.
             if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::mount("tmpfs", (dir / "mount").c_str(), "tmpfs", 0, nullptr) != 0) {
                 return 77;
             }
             writeBytes(dir / "mount" / "old.obj", "old\n");
             if (::mount("tmpfs", (dir / "mount").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
                 return 77;
             }
             const std::string reason = "it is on a read-only file system";
             return refusedWith(dir / "mount" / "old.obj", reason) && refusedWith(dir / "mount" / "new.obj", reason)
                        ? 0
                        : 1;
         }},
        {"a folder this user may not write",
         [&] {
             if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
                 return 77;
             }
             const fs::path folder = dir / "locked";
             return refusedWith(folder / "new.obj", "its folder " + folder.string() +
                                                        " may not be written by this user (Permission denied)")
                        ? 0
                        : 1;
         }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const int status = inChild(row.check);
        if (status == 77) {
            std::printf("skipped: %s cannot be made here\n", row.name);
            continue;
        }
        EXPECT_EQ(status, 0);
    }
}

// The temporary file's name is longer than the target's: shortened, it fits wherever the
// target's own name does, and a name that does not fit is told so before anything is made.
TEST(OutputFile, ATemporaryNameFitsWhereverTheTargetsNameFits) {
    const struct {
        const char *name;
        std::string file;
        bool fits;
    } rows[] = {
        {"the longest name", std::string(251, 'n') + ".obj", true},
        {"the longest name in two-byte characters",
         std::string(1, 'n') +
             [] {
                 std::string text;
                 for (int i = 0; i < 125; ++i) {
                     text += "\xc3\xa9";
                 }
                 return text;
             }() +
             ".obj",
         true},
        {"a name one byte too long", std::string(252, 'n') + ".obj", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const ScratchDir dir;
        const fs::path target = dir / row.file;
        if (row.fits) {
            replaceFile(target, "new\n");
            EXPECT_EQ(readBytes(target), "new\n");
            EXPECT_EQ(listing(dir.path()), std::set<std::string>{row.file});
        } else {
            expectRefused(target, "File name too long");
            EXPECT_TRUE(listing(dir.path()).empty());
        }
    }
}

// A replaced file is still its owner's, with its group, where the process may give it
// away: here root replaces another user's file.
TEST(OutputFile, AReplacedFileKeepsItsOwnerAndGroup) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root may give a file to another user";
    }
    const ScratchDir dir;
    const fs::path target = dir / "theirs.obj";
    writeBytes(target, "old\n");
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    replaceFile(target, "new\n");
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, kNobody);
    EXPECT_EQ(status.st_gid, kNobody);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(readBytes(target), "new\n");
}

// Another user's read-only file in a folder anyone may write: a rename would replace it,
// and the file would change hands. Root plays the other user through a child process.
TEST(OutputFile, RefusesAFileTheUserMayNotWrite) {
    const ScratchDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    const fs::path target = dir / "theirs.obj";
    writeBytes(target, "old\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto refused = [&] {
        try {
            replaceFile(target, "new\n");
        } catch (const OutputFileError &error) {
            return std::string(error.what()) == target.string() + ": cannot be written: it is read-only for this user";
        }
        return false;
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(refused());
    } else {
        constexpr uid_t kNobody = 65534;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            _exit(::setgid(kNobody) == 0 && ::setuid(kNobody) == 0 && refused() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(readBytes(target), "old\n");
    EXPECT_EQ(listing(dir.path()), std::set<std::string>{"theirs.obj"});
}

TEST(OutputFile, WritesThroughALinkToTheFileItNamesAndKeepsTheLink) {
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named ? "the file exists" : "the link dangles");
        const ScratchDir dir;
        fs::create_directory(dir / "real");
        if (named) {
            writeBytes(dir / "real" / "mesh.obj", "old\n");
        }
        fs::create_symlink(fs::path("real") / "mesh.obj", dir / "link.obj");
        replaceFile(dir / "link.obj", "new\n");
        EXPECT_TRUE(fs::is_symlink(dir / "link.obj"));
        EXPECT_EQ(readBytes(dir / "real" / "mesh.obj"), "new\n");
        EXPECT_EQ(listing(dir / "real"), std::set<std::string>{"mesh.obj"});
    }
}

TEST(OutputFile, APlantedLinkBesideTheTargetIsNeverFollowed) {
    const ScratchDir dir;
    writeBytes(dir / "victim.txt", "precious\n");
    // Where a writer with a fixed temporary name would write.
    for (const char *planted : {"pic.svg.partial", ".pic.svg.tmp", "pic.svg.tmp"}) {
        fs::create_symlink("victim.txt", dir / planted);
    }
    replaceFile(dir / "pic.svg", "<svg/>\n");
    EXPECT_EQ(readBytes(dir / "victim.txt"), "precious\n");
    EXPECT_FALSE(fs::is_symlink(dir / "pic.svg"));
    EXPECT_EQ(readBytes(dir / "pic.svg"), "<svg/>\n");
}

TEST(OutputFile, NothingIsVisibleUntilCommitAndNothingStaysWhenDiscarded) {
    const ScratchDir dir;
    const fs::path target = dir / "mesh.obj";
    writeBytes(target, "old\n");
    {
        StagedFile staged(target, "new\n");
        EXPECT_EQ(readBytes(target), "old\n");
    }
    EXPECT_EQ(readBytes(target), "old\n");
    EXPECT_EQ(listing(dir.path()), std::set<std::string>{"mesh.obj"});

    StagedFile staged(target, "new\n");
    StagedFile moved(std::move(staged));
    moved.commit();
    EXPECT_EQ(readBytes(target), "new\n");
    EXPECT_EQ(listing(dir.path()), std::set<std::string>{"mesh.obj"});
}

// A process killed while its file is staged leaves no temporary file behind.
TEST(OutputFile, AKilledWriterLeavesNothingBehind) {
    const ScratchDir dir;
    writeBytes(dir / "mesh.obj", "old\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const StagedFile staged(dir / "mesh.obj", std::string(1 << 20, 'x'));
        static_cast<void>(std::raise(SIGKILL));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(readBytes(dir / "mesh.obj"), "old\n");
    EXPECT_EQ(listing(dir.path()), std::set<std::string>{"mesh.obj"});
}

TEST(OutputFile, ConcurrentWritersEachReplaceTheTargetWhole) {
    const ScratchDir dir;
    const fs::path target = dir / "pic.svg";
    constexpr int kWriters = 3;
    constexpr int kRounds = 20;
    std::vector<std::string> contents;
    contents.reserve(kWriters);
    for (int writer = 0; writer < kWriters; ++writer) {
        contents.push_back(std::string(4096 + static_cast<std::size_t>(writer), static_cast<char>('a' + writer)));
    }
    std::vector<int> failures(kWriters, 0);
    std::vector<std::thread> threads;
    threads.reserve(kWriters);
    for (int writer = 0; writer < kWriters; ++writer) {
        threads.emplace_back([&, writer] {
            for (int round = 0; round < kRounds; ++round) {
                try {
                    replaceFile(target, contents[static_cast<std::size_t>(writer)]);
                } catch (const OutputFileError &) {
                    ++failures[static_cast<std::size_t>(writer)];
                }
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(kWriters, 0));
    const std::string last = readBytes(target);
    EXPECT_NE(std::find(contents.begin(), contents.end(), last), contents.end());
    EXPECT_EQ(listing(dir.path()), std::set<std::string>{"pic.svg"});
}

// A file replaced in place is replaced only while it is the file read, unchanged: what
// another program did to it between the read and the commit stays, and the staged bytes
// go. A file left as it was is replaced, and a new one made where there was none.
TEST(OutputFile, AFileReplacedInPlaceKeepsWhatAnotherProgramWroteSinceItWasRead) {
    struct Row {
        const char *name;
        std::function<void(const fs::path &)> change;
        bool replaced;
    };
    const std::vector<Row> rows = {
        {"left as it was", [](const fs::path &) {}, true},
        {"written where it is", [](const fs::path &path) { writeBytes(path, "theirs\n"); }, false},
        {"another file renamed over it",
         [](const fs::path &path) {
             writeBytes(path.string() + ".new", "theirs\n");
             fs::rename(path.string() + ".new", path);
         },
         false},
        {"the same bytes in another file",
         [](const fs::path &path) {
             writeBytes(path.string() + ".new", "read\n");
             fs::rename(path.string() + ".new", path);
         },
         false},
        {"removed", [](const fs::path &path) { fs::remove(path); }, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const ScratchDir dir;
        const fs::path target = dir / "mesh.obj";
        writeBytes(target, "read\n");
        FileStamp read;
        static_cast<void>(readStampedFile(read, target));
        StagedFile staged(target, "new\n");
        staged.replaceOnly(read, "mesh.obj: changed");
        row.change(target);
        const std::string before = fs::exists(target) ? readBytes(target) : "";
        if (row.replaced) {
            staged.commit();
            EXPECT_EQ(readBytes(target), "new\n");
        } else {
            EXPECT_THROW(staged.commit(), TargetChangedError);
            EXPECT_EQ(fs::exists(target) ? readBytes(target) : "", before);
        }
        EXPECT_EQ(listing(dir.path()),
                  fs::exists(target) ? std::set<std::string>{"mesh.obj"} : std::set<std::string>{});
    }
}

}  // namespace
}  // namespace quorbel::meshio::test
