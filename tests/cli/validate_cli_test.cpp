// quorbel-host validate through the built program: the options it refuses, and a run
// whose child processes cannot be started, which is no failure of the module.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "tool_fixture.h"

namespace {

using quorbel::cli::test::Outcome;
using quorbel::cli::test::slurp;
namespace fs = std::filesystem;

class Validate : public quorbel::cli::test::ScratchTest {
  protected:
    Validate() : ScratchTest("quorbel-validate-cli-") {}

    // Runs `quorbel-host validate ARGUMENTS` with its output in files and nothing else
    // open. `noRoomForAPipe`: a limit on open files that leaves room for the one the loader
    // opens each library on, not for the two of a pipe.
    Outcome validate(const std::vector<std::string> &arguments, bool noRoomForAPipe = false) const {
        const fs::path out = directory_ / "stdout";
        const fs::path err = directory_ / "stderr";
        std::vector<std::string> words = {QUORBEL_HOST_PATH, "validate"};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char *> argv;
        argv.reserve(words.size() + 1);
        for (std::string &word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            dup2(open("/dev/null", O_RDONLY), 0);
            dup2(open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            dup2(open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
            for (long fd = 3; fd < sysconf(_SC_OPEN_MAX); ++fd) {
                close(static_cast<int>(fd));
            }
            const rlimit fourFiles{4, 4};
            if (noRoomForAPipe && setrlimit(RLIMIT_NOFILE, &fourFiles) != 0) {
                _exit(126);
            }
            execv(argv[0], argv.data());
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }
};

TEST_F(Validate, RefusesANumberThatIsNotOneInItsRange) {
    const struct {
        std::vector<std::string> arguments;
        const char *names;
    } rows[] = {
        // from_chars reads all of these as numbers, in any case.
        {{"--timeout", "nan"}, "--timeout: \"nan\""},
        {{"--timeout", "-nan"}, "--timeout: \"-nan\""},
        {{"--timeout", "NaN"}, "--timeout: \"NaN\""},
        {{"--timeout", "inf"}, "--timeout: \"inf\""},
        {{"--timeout", "infinity"}, "--timeout: \"infinity\""},
        {{"--timeout", "-0.5"}, "--timeout"},
        {{"--timeout", "0.099"}, "--timeout"},
        {{"--timeout", "3600.001"}, "--timeout"},
        {{"--runs", "nan"}, "--runs"},
        {{"--case", "inf"}, "--case"},
        {{"--seed", "nan"}, "--seed"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.arguments[0] + " " + row.arguments[1]);
        const Outcome outcome = validate(row.arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_NE(outcome.err.find(row.names), std::string::npos) << outcome.err;
    }
    // The range's ends are in it.
    const Outcome longest = validate({"--timeout", "3600", "--runs", "1", "--seed", "2", "--only", "^GetAngle$"});
    EXPECT_EQ(longest.status, 0) << longest.out << longest.err;
    EXPECT_NE(longest.out.find("time limit 3600 s"), std::string::npos) << longest.out;
}

TEST_F(Validate, RefusesAnOnlyThatMatchesNoCommandAndNamesThem) {
    for (const char *only : {"^Nope$", "^getangle$", "SetQuorbel$x"}) {
        SCOPED_TRACE(only);
        const Outcome outcome = validate({"--only", only, "--runs", "1", "--seed", "3"});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "") << "nothing was validated, so nothing is reported";
        EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
        EXPECT_NE(outcome.err.find(std::string("--only: \"") + only + "\" matches none"), std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find("(SetQuorbel, SetRightAngle, SetVecByEllipseAngle, SetDivAngle, GetLength, "
                                   "GetAngle, MovPntCrvInterpPos)"),
                  std::string::npos)
            << outcome.err;
    }
}

// With no room for one more open file, no pipe to a child can be made: the loading
// checks cannot be started, which the report tells apart from a module that crashed.
TEST_F(Validate, TellsChecksThatCouldNotStartApartFromFailures) {
#if defined(QUORBEL_ADDRESS_SANITIZER)
    GTEST_SKIP() << "the sanitizers test memory through a pipe of their own, which the limit leaves no room for";
#endif
    const Outcome text = validate({"--seed", "4", "--runs", "1"}, true);
    EXPECT_EQ(text.status, 4) << text.out << text.err;
    EXPECT_NE(text.out.find("  load: opens with nothing unresolved: Could not start\n"
                            "      loading could not be started: no pipe: "),
              std::string::npos)
        << text.out;
    EXPECT_EQ(text.out.find("Crashed"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("FAILED"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("NOT CHECKED: 6 check(s) could not be started"), std::string::npos) << text.out;

    const Outcome json = validate({"--seed", "4", "--runs", "1", "--json"}, true);
    EXPECT_EQ(json.status, 4) << json.out << json.err;
    EXPECT_NE(json.out.find(R"("passed":false)"), std::string::npos) << json.out;
    EXPECT_NE(
        json.out.find(R"({"command":null,"check":"exports only _mod_descrip","status":"Could not start",)"
                      R"("cases":0,"failures":0,"unstarted":1,"details":["loading could not be started: no pipe: )"),
        std::string::npos)
        << json.out;
}

// A line on standard error as each command's cases are done, unless asked for quiet;
// the report on standard output is the same either way.
TEST_F(Validate, TellsItsProgressOnStandardErrorUnlessQuiet) {
    const std::vector<std::string> arguments = {"--runs", "2", "--seed", "6", "--only", "^Get"};
    const Outcome told = validate(arguments);
    EXPECT_EQ(told.status, 0) << told.out << told.err;
    EXPECT_EQ(told.err, "validate: GetLength: 2 of 2 cases done\nvalidate: GetAngle: 2 of 2 cases done\n");
    std::vector<std::string> quiet = arguments;
    quiet.push_back("--quiet");
    const Outcome silent = validate(quiet);
    EXPECT_EQ(silent.status, 0) << silent.out << silent.err;
    EXPECT_EQ(silent.err, "");
    EXPECT_EQ(silent.out, told.out);
}

}  // namespace
