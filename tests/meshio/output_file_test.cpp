// The one writer of every output file: nothing written through a planted link or into
// what is not a regular file, nothing left behind by a failure or a killed process, and
// concurrent writers never in each other's way.
#include "meshio/output_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/meshio/support.h"

namespace quorbel::meshio::test {
namespace {

// Replaces `target`, which must fail with a message naming `given` and `reason`.
void expectRefused(const fs::path &given, const std::string &reason) {
    try {
        replaceFile(given, "new\n");
        ADD_FAILURE() << "written";
    } catch (const OutputFileError &error) {
        EXPECT_EQ(std::string(error.what()), given.string() + ": cannot be written: " + reason);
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
        EXPECT_EQ(listing(dir.path()), before);
    }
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

}  // namespace
}  // namespace quorbel::meshio::test
