// quorbel-host as a user runs it: each verb through the built program, its output, its
// files, and its errors.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "../meshio/lwo2_builder.h"
#include "tool_fixture.h"

namespace {

using quorbel::cli::test::Outcome;
using quorbel::cli::test::slurp;
namespace fs = std::filesystem;
namespace lwo2 = quorbel::meshio::test::lwo2;

// Wraps the text in single quotes, inside which a POSIX shell takes characters literally. A single
// quote cannot be escaped there, so it closes the quoting, adds a backslash-escaped quote and
// opens it again: it's becomes 'it'\''s'. Empty text becomes '', which still reaches the tool as
// an argument; the tests of empty options depend on that.
std::string shellQuoted(const std::string &text) {
    std::string result = "'";
    for (const char c : text) {
        // Both branches have to be std::string for the conditional to have one type, hence the
        // one-character string built for a plain character.
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

class QuorbelHost : public quorbel::cli::test::ScratchTest {
  protected:
    QuorbelHost() : ScratchTest("quorbel-cli-") {}

    // Standard input closed, as `host` takes an input.
    static constexpr const char *kClosedInput = "<&-";

    // Runs the tool with `input` as its standard input (or none, kClosedInput), and
    // standard output redirected as `output` says (">FILE", ">>FILE"), by default to a
    // file of the test's own; `launcher` runs it when given ("prlimit --as=N").
    Outcome host(const std::vector<std::string> &arguments, const std::string &input = "/dev/null",
                 const std::string &output = "", const std::string &launcher = "") const {
        std::string command = launcher + shellQuoted(QUORBEL_HOST_PATH);
        for (const std::string &argument : arguments) {
            command += " " + shellQuoted(argument);
        }
        const fs::path out = directory_ / "stdout";
        const fs::path err = directory_ / "stderr";
        command += (output.empty() ? " >" + shellQuoted(out.string()) : " " + output) + " 2>" +
                   shellQuoted(err.string()) + " " + (input == kClosedInput ? input : "<" + shellQuoted(input));
        const int raw = std::system(command.c_str());
        const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        return {status, slurp(out), slurp(err)};
    }

    // A file of the test's own with these bytes.
    std::string written(const char *name, const std::string &bytes) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a tool can be started on the file. A file already there under that name is
        // truncated, which lets a loop reuse one name for row after row.
        std::ofstream(file(name), std::ios::binary) << bytes;
        return file(name).string();
    }

    static std::string example(const char *name) { return std::string(QUORBEL_EXAMPLES_DIR) + "/" + name; }
};

TEST_F(QuorbelHost, ListsTheRegistryInOrder) {
    const Outcome text = host({"list"});
    ASSERT_EQ(text.status, 0) << text.err;
    std::size_t at = 0;
    for (const char *command : {"SetQuorbel", "SetRightAngle", "SetVecByEllipseAngle", "SetDivAngle", "GetLength",
                                "GetAngle", "MovPntCrvInterpPos"}) {
        // The search starts where the previous command was found, so a command listed ahead of its
        // predecessor gives npos. That turns seven text searches into a check of the order. The
        // two leading spaces keep a name from matching as the tail of a longer one.
        const std::size_t found = text.out.find(std::string("  ") + command + " (CommandSequence)", at);
        ASSERT_NE(found, std::string::npos) << command << " in\n" << text.out;
        at = found;
    }
    EXPECT_NE(text.out.find("synchronisation word 0x04121994, version 3, machine 0x00000300"), std::string::npos);

    const Outcome json = host({"list", "--json"});
    ASSERT_EQ(json.status, 0);
    // The record is searched for as one piece of text, which fixes the order of its fields and the
    // lack of spaces as well as the values. The match also ends with the closing brace, so a
    // further tag or field in the record would fail it.
    EXPECT_NE(
        json.out.find(R"({"name":"GetAngle","class":"CommandSequence","tags":[{"text":"Zindeltools","code":131072}]})"),
        std::string::npos)
        << json.out;
}

TEST_F(QuorbelHost, RunsACommandAndReportsItAsJson) {
    const Outcome run = host(
        {"run", "SetRightAngle", "--mesh", example("corner.obj"), "--select", "0,1,2", "--panel", "key:1", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(
        run.out.find(R"({"schema":2,"command":"SetRightAngle","layers":[0],"result":0,"outcome":"done","edit":"kept",)"
                     R"("messages":[],"clipboard":null)"),
        std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find(R"("clipboard":null,"clipboardChange":"none",)"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(R"("moves":[{"point":2,"from":[2.6,1.8,0],"to":[2,1.8,0],"changed":true}])"),
              std::string::npos)
        << run.out;
    EXPECT_NE(
        run.out.find(
            R"("panel":{"title":"SetRightAngle","accepted":true,"controls":[{"number":0,"name":"choice","label":"",)"
            R"("type":"ChoiceControl","value":"nearCB"},{"number":1,"name":"rot","label":"rot","type":"AngleControl",)"
            R"("value":0}]})"),
        std::string::npos)
        << run.out;
}

TEST_F(QuorbelHost, TellsWhatAUserWouldHaveSeen) {
    const Outcome angle = host({"run", "GetAngle", "--mesh", example("corner.obj"), "--select-edges", "1-0,1-2"});
    ASSERT_EQ(angle.status, 0) << angle.err;
    EXPECT_EQ(angle.out,
              "info: 108.434948822922 | Copied\nclipboard: 108.434948822922\n"
              "measured 108.435 degrees: the angle between edges 1-0 and 1-2\n");

    const Outcome cancelled =
        host({"run", "SetQuorbel", "--mesh", example("pairs.obj"), "--select", "0,1", "--panel", "cancel"});
    ASSERT_EQ(cancelled.status, 5) << cancelled.err;
    EXPECT_EQ(cancelled.out, "nothing changed: the panel was cancelled\n");
}

// Points 1e-200 apart, read from an OBJ file, measure and move as they would 1 apart: a
// fixed Length of 1.5 moves the second point 1.5 from the first, the arms of a 135 degree
// corner keep their angle, and their distance is measured, not 0.
TEST_F(QuorbelHost, TinyDistancesAreMeasuredAndMovedInFull) {
    const std::string pair = written("pair.obj", "v 0 0 0\nv 1e-200 0 0\n");
    const std::string corner = written("corner.obj", "v 1e-200 0 0\nv 0 0 0\nv -1e-200 1e-200 0\nl 1 2 3\n");
    const struct {
        std::vector<std::string> arguments;
        const char *out;
    } rows[] = {
        {{"run", "SetQuorbel", "--mesh", pair, "--select", "0,1", "--panel", "set:Length=1.5", "--output", "-"},
         "v 0 0 0\nv 1.5 0 0\n"},
        {{"run", "GetLength", "--mesh", pair, "--select", "0,1"},
         "info: 1e-200 | Copied\nclipboard: 1e-200\nmeasured 1e-200 m: the path through points 0 and 1\n"},
        {{"run", "GetAngle", "--mesh", corner, "--select", "0,1,2"},
         "info: 135 | Copied\nclipboard: 135\nmeasured 135 degrees: the angle at point 1, between points 0 and 2\n"},
        {{"run", "GetAngle", "--mesh", corner, "--select-edges", "1-0,1-2"},
         "info: 135 | Copied\nclipboard: 135\nmeasured 135 degrees: the angle between edges 1-0 and 1-2\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.arguments[1] + " " + row.arguments[4] + " " + row.arguments[5]);
        const Outcome run = host(row.arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, row.out);
    }
}

// A smoke test with one or more selections for each of the seven commands. `expect` is a piece of
// the report that shows the command did its own work, such as the count of moved points or the
// value it told. Where the number itself is not pinned, as for the curve's length, just the "|
// Copied" after it is looked for.
TEST_F(QuorbelHost, EveryCommandRunsOnAnExample) {
    const struct {
        std::initializer_list<std::string> arguments;
        const char *expect;
    } rows[] = {
        {{"run", "SetQuorbel", "--mesh", example("pairs.obj"), "--select", "0,1,2,3"}, "2 points moved"},
        {{"run", "SetRightAngle", "--mesh", example("corner.obj"), "--select", "0,1,2", "--panel", "key:4"},
         "1 point moved"},
        {{"run", "SetVecByEllipseAngle", "--mesh", example("ellipse.obj"), "--select", "0,1,2,3,4,5,6", "--panel",
          "press:var"},
         "info: U:4, V:9, Angle 18"},
        {{"run", "SetDivAngle", "--mesh", example("fan.obj"), "--select", "0,1,2,3,4,5"}, "info: Rot -30, Axis 0/0/-1"},
        {{"run", "GetLength", "--mesh", example("curve.lwo"), "--select-polygons", "0", "--arg", "20"}, "| Copied"},
        {{"run", "GetLength", "--mesh", example("corner.obj"), "--select", "0,1,2,3"}, "clipboard: 6.505047558182087"},
        {{"run", "MovPntCrvInterpPos", "--mesh", example("hermite.obj"), "--select", "0,1,2,3,4,5,6,7"},
         "4 points moved"},
    };
    for (const auto &row : rows) {
        // The word after the verb is the command's name, which labels a failure. GetLength has two
        // rows, so its label alone does not say which of them failed; the printed report does.
        SCOPED_TRACE(*(row.arguments.begin() + 1));
        const Outcome run = host(row.arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find(row.expect), std::string::npos) << run.out;
    }
}

TEST_F(QuorbelHost, SelectsTheMeshsOwnSelectionSet) {
    // "ends" holds points 0, 4 and 2, in that order: the path runs 4 out and 2 back.
    const Outcome run = host({"run", "GetLength", "--mesh", example("curve.lwo"), "--select-set", "ends"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "info: 6 | Copied\nclipboard: 6\nmeasured 6 m: the path through points 0, 4 and 2\n");
}

// The expected file is made from the example's text with one line replaced, and the whole of it is
// compared. Comments, spacing, other points and faces that the writer dropped or reformatted would
// therefore fail the test, not just a wrong coordinate.
TEST_F(QuorbelHost, WritesTheEditedMeshKeepingEverythingElse) {
    const fs::path out = file("corner.obj");
    const Outcome run = host({"run", "SetRightAngle", "--mesh", example("corner.obj"), "--select", "0,1,2", "--panel",
                              "key:1", "--output", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string expected = slurp(example("corner.obj"));
    const std::string oldLine = "v 2.6 1.8 0";
    // This has to be an assertion that ends the test: std::string::replace throws
    // std::out_of_range when it is given npos, which is what find returns once the example no
    // longer holds this exact line.
    ASSERT_NE(expected.find(oldLine), std::string::npos);
    expected.replace(expected.find(oldLine), oldLine.size(), "v 2 1.8 0");
    EXPECT_EQ(slurp(out), expected);

    // A measurement changes nothing: the LWO2 file comes back byte for byte.
    const fs::path curve = file("curve.lwo");
    // The run's status is asserted before the files are compared, so that a failed run shows up as
    // such and not as a difference between the example and a file that was not written.
    ASSERT_EQ(
        host({"run", "GetLength", "--mesh", example("curve.lwo"), "--select-polygons", "0", "--output", curve.string()})
            .status,
        0);
    EXPECT_EQ(slurp(curve), slurp(example("curve.lwo")));
}

// Splits at '\n'. A final newline adds no empty last line, and a carriage return stays part of its
// line, so a writer that changed CR LF line ends to LF would make the lines differ.
std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

// Files this project did not write: a command runs on them, and they come back changed
// only where the moved point is.
TEST_F(QuorbelHost, RunsOnRealFilesAndWritesThemBackChangedOnlyWhereMoved) {
    // The models come from a system package and not from this project, so the test depends on what
    // is installed. They are passed as input, and the results go to the scratch folder.
    const fs::path models = "/usr/share/assimp/models";
    for (const std::string relative :
         {"LWO/LWO2/hierarchy.lwo", "LWO/LWO2/boxuv.lwo", "OBJ/box.obj", "OBJ/WusonOBJ.obj"}) {
        SCOPED_TRACE(relative);
        const fs::path original = models / relative;
        if (!fs::exists(original)) {
            // GTEST_SKIP returns from the test, so the first missing file ends the loop and marks
            // the test as skipped. The files ahead of it in the list have been checked by then.
            GTEST_SKIP() << original << " is missing (Debian's assimp-testmodels)";
        }
        // += on a path appends text without a separator: "real" and ".lwo" give "real.lwo", where
        // / would have named a file inside a folder. Keeping the mesh's own extension keeps the
        // output in its format, so the run needs no --convert.
        const fs::path out = file("real") += original.extension();
        const Outcome moved = host({"run", "SetQuorbel", "--mesh", original.string(), "--select", "0,1", "--panel",
                                    "set:Length=0.25", "--output", out.string()});
        ASSERT_EQ(moved.status, 0) << moved.err;
        EXPECT_NE(moved.out.find("1 point moved"), std::string::npos) << moved.out;

        // The moved pair now stands 0.25 apart in the written file (LWO2 keeps float32).
        const Outcome measured = host({"run", "GetLength", "--mesh", out.string(), "--select", "0,1"});
        ASSERT_EQ(measured.status, 0) << measured.err;
        // The 6 is the length of "info: ", so the rest starts with the number. std::stod reads as
        // far as the number goes and leaves the " | Copied" behind it alone.
        const std::size_t start = measured.out.find("info: ") + 6;
        // The written file is measured by a second run, so this checks the bytes on disk and not
        // what the first run reported. The tolerance leaves room for coordinates rounded to
        // float32, which keep about seven significant digits.
        EXPECT_NEAR(std::stod(measured.out.substr(start)), 0.25, 1e-6) << measured.out;

        const std::string before = slurp(original);
        const std::string after = slurp(out);
        if (original.extension() == ".lwo") {
            // Same size; only the point's three coordinates and the bounding box may differ.
            ASSERT_EQ(after.size(), before.size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < before.size(); ++i) {
                differing += before[i] != after[i] ? 1u : 0u;
            }
            // 12 bytes are the moved point's three coordinates of 4 bytes; 24 are the bounding
            // box's two corners of 12. It is an upper bound, as a changed float may share bytes
            // with the old one and the box need not change at all.
            EXPECT_LE(differing, 12u + 24u);
        } else {
            const auto a = lines(before);
            const auto b = lines(after);
            ASSERT_EQ(a.size(), b.size());
            std::size_t differing = 0;
            for (std::size_t i = 0; i < a.size(); ++i) {
                differing += a[i] != b[i] ? 1u : 0u;
            }
            // An OBJ file gives a vertex a line of its own, so one moved point changes exactly one
            // line. Lines are compared here, and not bytes, because the new number may be longer
            // or shorter than the old one.
            EXPECT_EQ(differing, 1u);
        }
    }
}

// --timings adds its one line on stderr and changes nothing else a run gives.
TEST_F(QuorbelHost, TimingsAreOneLineOnStderrAndChangeNothingElse) {
    // regex_match needs the whole of standard error to fit, so the pattern allows exactly one
    // line, its newline included. The times themselves are left open; their three decimals are
    // not.
    const std::regex timings(R"(timings: read \d+\.\d{3} s, command \d+\.\d{3} s, write \d+\.\d{3} s\n)");
    const struct {
        const char *name;
        std::vector<std::string> arguments;
    } rows[] = {
        {"text", {"run", "SetRightAngle", "--mesh", example("corner.obj"), "--select", "0,1,2", "--panel", "key:1"}},
        {"json", {"run", "SetRightAngle", "--mesh", example("corner.obj"), "--select", "0,1,2", "--json"}},
        {"measured, LWO2", {"run", "GetLength", "--mesh", example("curve.lwo"), "--select-set", "ends", "--json"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Word 3 of the rows is the mesh's path, after the verb, the command and --mesh. Taking
        // its extension gives both outputs the mesh's own format.
        const fs::path plainFile = file("plain") += fs::path(row.arguments[3]).extension();
        const fs::path timedFile = file("timed") += fs::path(row.arguments[3]).extension();
        std::vector<std::string> plain = row.arguments;
        plain.insert(plain.end(), {"--output", plainFile.string()});
        std::vector<std::string> timed = row.arguments;
        // Inserted after the verb and the command's name, ahead of the row's options, which stay
        // in their order. The plain run differs from this one in the flag and in the name of its
        // output file, and in nothing else.
        timed.insert(timed.begin() + 2, "--timings");
        timed.insert(timed.end(), {"--output", timedFile.string()});

        const Outcome without = host(plain);
        const Outcome with = host(timed);
        ASSERT_EQ(without.status, 0) << without.err;
        EXPECT_EQ(with.status, 0);
        // With --json in two of the rows, this also shows that the times do not find their way
        // into the JSON. The plain run's standard error has to be empty, so that the timings line
        // is what the option alone adds.
        EXPECT_EQ(with.out, without.out);
        EXPECT_EQ(without.err, "");
        EXPECT_TRUE(std::regex_match(with.err, timings)) << with.err;
        EXPECT_EQ(slurp(timedFile), slurp(plainFile));
    }
}

// A list too long for one argument comes from a file; there line ends and spaces
// separate the items as commas do.
TEST_F(QuorbelHost, AListNamedWithAnAtComesFromThatFile) {
    // `list` is the option's value as typed, `contents` the same selection as a file's text, and
    // `run` the rest of the command line. The first file mixes the separators: a newline, a space,
    // a comma followed by CR LF, and a tab, and still means 0,1,2,3. The second has no newline at
    // its end.
    const struct {
        const char *option;
        const char *list;
        const char *contents;
        std::vector<std::string> run;
    } rows[] = {
        {"--select", "0,1,2,3", "0\n1 2,\r\n\t3\n", {"run", "GetLength", "--mesh", example("corner.obj")}},
        {"--select-edges", "1-0,1-2", "1-0\n1-2", {"run", "GetAngle", "--mesh", example("corner.obj")}},
        {"--select-polygons", "0", "0\n", {"run", "GetLength", "--mesh", example("curve.lwo"), "--arg", "20"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.option);
        const fs::path list = file("list.txt");
        // The same file name serves each row. Opening the stream truncates it, and the temporary
        // is closed at the end of the statement, so the run below reads this row's list and no
        // remains of the last one.
        std::ofstream(list, std::ios::binary) << row.contents;
        std::vector<std::string> given = row.run;
        given.insert(given.end(), {row.option, row.list});
        std::vector<std::string> fromFile = row.run;
        fromFile.insert(fromFile.end(), {row.option, "@" + list.string()});

        // The run with the typed list is the reference, and is asserted first: two runs that fail
        // in the same way would otherwise pass as equal.
        const Outcome expected = host(given);
        ASSERT_EQ(expected.status, 0) << expected.err;
        const Outcome read = host(fromFile);
        EXPECT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, expected.out);
    }
}

// Checks that the picture is a complete SVG document, not what it looks like. It opens with an XML
// or svg tag, the closing tag is there, and the text "nan" is not, which a coordinate that is no
// number would print as.
TEST_F(QuorbelHost, DrawsAPicture) {
    const fs::path svg = file("run.svg");
    const Outcome run = host({"run", "MovPntCrvInterpPos", "--mesh", example("hermite.obj"), "--select",
                              "0,1,2,3,4,5,6,7", "--svg", svg.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string picture = slurp(svg);
    // rfind with position 0 can match at the very start only, so comparing it with 0 asks whether
    // the text begins with the tag, without searching the rest of the picture.
    EXPECT_EQ(picture.rfind("<?xml", 0) == 0 || picture.rfind("<svg", 0) == 0, true) << picture.substr(0, 80);
    EXPECT_NE(picture.find("</svg>"), std::string::npos);
    EXPECT_EQ(picture.find("nan"), std::string::npos);
}

// The picture gives the points the roles the host's scan gave them: a legacy build
// delivers the selection in index order, whatever order --select lists it in.
TEST_F(QuorbelHost, PicturesNumberThePointsInTheOrderTheHostDelivers) {
    // The selection is typed as 2,0,1. A label such as "#2 (1st)" reads as point 2, delivered
    // first. Builds 2000 and 998 keep the typed order, while 997 delivers 0, 1, 2, so the rows
    // stand on both sides of the change between 997 and 998.
    const struct {
        const char *build;
        std::vector<std::string> labels;  // in selection order
    } rows[] = {
        {"2000", {"#2 (1st)", "#0 (2nd)", "#1 (3rd)"}},
        {"998", {"#2 (1st)", "#0 (2nd)", "#1 (3rd)"}},
        {"997", {"#0 (1st)", "#1 (2nd)", "#2 (3rd)"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.build);
        const fs::path svg = file("order.svg");
        const Outcome run = host({"run", "GetLength", "--mesh", example("corner.obj"), "--select", "2,0,1", "--build",
                                  row.build, "--svg", svg.string()});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string picture = slurp(svg);
        for (const std::string &label : row.labels) {
            // In the SVG a label is the whole text of an element, so it is looked for between the
            // > and < around it. A label with more text before or after it would not match.
            EXPECT_NE(picture.find(">" + label + "<"), std::string::npos) << label;
        }
    }
}

// The demo writes a picture named after its command into the folder given, and starts a part of
// its report with the name and a colon. Here the folder is the scratch folder itself, which also
// holds the fixture's stdout and stderr files; their names do not collide with the pictures.
TEST_F(QuorbelHost, DemoRunsEveryCommandWithPictures) {
    const Outcome demo = host({"demo", "--out", directory_.string()});
    ASSERT_EQ(demo.status, 0) << demo.err;
    for (const char *command : {"SetQuorbel", "SetRightAngle", "SetVecByEllipseAngle", "SetDivAngle", "GetLength",
                                "GetAngle", "MovPntCrvInterpPos"}) {
        SCOPED_TRACE(command);
        EXPECT_NE(demo.out.find(std::string(command) + ": "), std::string::npos) << demo.out;
        EXPECT_TRUE(fs::exists(directory_ / (std::string(command) + ".svg")));
    }
}

// Bad input of every kind: one line naming what is wrong, status 1, and no file written.
TEST_F(QuorbelHost, BadInputIsAOneLineErrorAndWritesNothing) {
    const std::string broken = file("broken.obj").string();
    std::ofstream(broken) << "v 0 0 0\nv 1 0\n";
    const std::string out = file("out.obj").string();
    const std::string svg = file("out.svg").string();
    // A mesh of the test's own, which a wrong --svg must not replace.
    const std::string mesh = file("mesh.obj").string();
    fs::copy_file(example("corner.obj"), mesh);
    const std::string pipe = file("pipe.obj").string();
    // A FIFO with nobody at its other end blocks whoever opens it in the usual way. A tool that
    // did so would hang the test instead of failing it, so these rows also show that the kind of
    // file is looked at first.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // `names` is the piece of the message that a user needs: the option at fault, the file, or the
    // element. Several rows pin the whole sentence; the others leave its wording free. The paths
    // are built from the scratch folder, so the structure holds strings and not literals.
    const struct {
        std::initializer_list<std::string> arguments;
        std::string names;  // what the message must name
    } rows[] = {
        // Nothing is written where it would overwrite another file of the run.
        {{"run", "GetLength", "--mesh", mesh, "--svg", mesh}, "--svg: " + mesh + " is the mesh file"},
        {{"run", "GetLength", "--mesh", mesh, "--output", file("same").string(), "--svg", file("same").string()},
         "--svg and --output both name"},
        // A run that fails writes none of its files: here the picture would be staged first.
        {{"run", "GetLength", "--mesh", mesh, "--output", file("nodir/x.obj").string()}, "nodir/x.obj"},
        {{"run", "GetLength", "--mesh", mesh, "--output", pipe}, "it is a FIFO"},
        {{"run", "GetLength", "--mesh", mesh, "--svg", file("nodir/pic.svg").string()},
         "--svg: " + file("nodir/pic.svg").string() + ": cannot be written: No such file or directory"},
        // A selection names each element once.
        {{"run", "GetLength", "--mesh", mesh, "--select", "0,1,0"}, "--select: point 0 is given twice"},
        {{"run", "GetLength", "--mesh", mesh, "--select-polygons", "0,0"},
         "--select-polygons: polygon 0 is given twice"},
        {{"run", "GetAngle", "--mesh", mesh, "--select-edges", "0-1,1-2,1-0"},
         "--select-edges: edge 0-1 is given twice (as 1-0)"},
        {{"run", "GetAngle", "--mesh", mesh, "--select-edges", "1-2,1-2"}, "--select-edges: edge 1-2 is given twice"},
        {{"demo", "--examples", file("nope").string(), "--out", file("demo").string()}, "nope: no such folder"},
        // Reads are of regular files alone: nothing that never ends, nothing that blocks.
        {{"run", "GetLength", "--mesh", mesh, "--select", "@/dev/zero"},
         "--select: /dev/zero: cannot be read: it is not a regular file (a device)"},
        {{"run", "GetLength", "--mesh", mesh, "--select", "@" + pipe},
         "--select: " + pipe + ": cannot be read: it is not a regular file (a FIFO)"},
        // The other format is written only when asked for, as it cannot hold everything.
        {{"run", "GetLength", "--mesh", example("curve.lwo"), "--select-polygons", "0", "--output",
          file("curve.obj").string()},
         "is OBJ, and " + example("curve.lwo") +
             " is LWO2: give --convert to write it in the other format, which "
             "loses: 1 curve becomes a line; 1 selection set dropped"},
        {{"run", "NoSuchCommand", "--mesh", example("corner.obj")}, "NoSuchCommand"},
        {{"run", "GetLength", "--mesh", file("missing.obj").string()}, "missing.obj"},
        {{"run", "GetLength", "--mesh", broken}, "broken.obj:2"},
        {{"run", "GetLength", "--mesh", example("corner.obj"), "--select", "0,9"}, "--select"},
        {{"run", "GetLength", "--mesh", example("corner.obj"), "--select", "0,x"}, "--select"},
        {{"run", "GetLength", "--mesh", example("corner.obj"), "--select", "@" + file("none.txt").string()},
         "none.txt"},
        {{"run", "GetAngle", "--mesh", example("corner.obj"), "--select-edges", "0-2"}, "--select-edges"},
        {{"run", "GetLength", "--mesh", example("corner.obj"), "--select-polygons", "3"}, "--select-polygons"},
        {{"run", "SetQuorbel", "--mesh", example("pairs.obj"), "--select", "0,1", "--panel", "push:x"}, "--panel"},
        {{"run", "SetQuorbel", "--mesh", example("pairs.obj"), "--select", "0,1", "--panel", "set:Width=3"}, "Width"},
        {{"run", "SetQuorbel", "--mesh", example("pairs.obj"), "--select", "0,1", "--build", "lots"}, "--build"},
        {{"run", "SetQuorbel", "--mesh", example("pairs.obj"), "--mode", "faces"}, "--mode"},
        {{"run", "SetQuorbel", "--mesh", example("pairs.obj"), "--select-set", "none"}, "none"},
        {{"run", "SetQuorbel", "--mesh", example("pairs.obj"), "--output", file("out.txt").string()}, "out.txt"},
        {{"run", "SetQuorbel", "--mesh", example("pairs.obj"), "--colour", "red"}, "--colour"},
        {{"run", "SetQuorbel"}, "--mesh"},
        {{"frobnicate"}, "frobnicate"},
        {{"list", "--module", file("nothing.p").string()}, "nothing.p"},
        {{"validate", "--runs", "0"}, "--runs"},
        {{"validate", "--seed", "-1"}, "--seed"},
        {{"validate", "--only", "(Set"}, "--only"},
        {{"validate", "--timeout", "0"}, "--timeout"},
        {{"validate", "--case", "x"}, "--case"},
        {{"validate", "--repeat"}, "--repeat"},
        {{"validate", "--module", file("nothing.p").string()}, "nothing.p"},
    };
    for (const auto &row : rows) {
        std::string shown;
        for (const std::string &argument : row.arguments) {
            shown += argument + " ";
        }
        SCOPED_TRACE(shown);
        std::initializer_list<std::string> arguments = row.arguments;
        // The row's words are copied into a vector because the loop below needs them by index and
        // searches them, and an initializer_list offers no indexing.
        std::vector<std::string> all(arguments.begin(), arguments.end());
        std::string command = shellQuoted(QUORBEL_HOST_PATH);
        for (std::size_t i = 0; i < all.size(); ++i) {
            command += " " + shellQuoted(all[i]);
            // Asked for every run that does not ask for its own: an option is given once.
            if (i == 1 && all[0] == "run") {
                // Adds --output and --svg right after the command's name, so that a run had files
                // to write and their absence below means something. An option already in the row
                // is left out, as giving it twice would be an error of its own and hide the one
                // under test. The row with --svg on the mesh, for instance, gets just --output.
                // The run rows have at least two words, so the insertion is reached.
                for (const auto &[option, path] : {std::pair{"--output", out}, {"--svg", svg}}) {
                    if (std::find(all.begin(), all.end(), option) == all.end()) {
                        command += std::string(" ") + option + " " + shellQuoted(path);
                    }
                }
            }
        }
        const fs::path err = directory_ / "stderr";
        command += " >/dev/null 2>" + shellQuoted(err.string()) + " </dev/null";
        const int raw = std::system(command.c_str());
        // Status 1 is the one for bad input. A refused command ends with 5 and a failed validation
        // with 3, so an error reported through the wrong path fails here, as does a crash.
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
        const std::string message = slurp(err);
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
        EXPECT_NE(message.find(row.names), std::string::npos) << message;
        // Both files are looked for after each row, so a file left behind is blamed on the run
        // that wrote it and not found at the end of the loop.
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(svg));
    }
    // What the rows pointed their outputs at is as it was: the mesh has its bytes, the shared
    // target of --svg and --output and the demo's folder were not created, and the pipe is still a
    // FIFO. A writer that renamed a finished file over it would have left a regular file in its
    // place.
    EXPECT_EQ(slurp(mesh), slurp(example("corner.obj")));
    EXPECT_FALSE(fs::exists(file("same")));
    EXPECT_FALSE(fs::exists(file("demo")));
    EXPECT_TRUE(fs::is_fifo(pipe));
}

// A file that is not what its name says is refused by the reader, so every verb that
// reads a mesh says what the file looks like; a picture is written under an SVG name alone.
TEST_F(QuorbelHost, AFileThatIsNotWhatItsNameSaysIsRefused) {
    const std::string text = written("bad.obj", "hello world\n");
    const std::string lwo = file("fake.obj").string();
    fs::copy_file(example("skelegon.lwo"), lwo);
    const std::string noObj =
        "not an OBJ file: no line of it is an OBJ statement (v, f, l, g, ...); its first is "
        "\"hello world\"\n";
    const std::string asLwo = "not an OBJ file: it starts as an LWO2 file does (FORM....LWO2)\n";
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        std::string err;
    } rows[] = {
        {{"info", text}, "", text + ": " + noObj},
        {{"info", lwo}, "", lwo + ": " + asLwo},
        {{"info", "-", "--format", "obj"}, text, "standard input: " + noObj},
        {{"run", "GetLength", "--mesh", lwo, "--select", "0"}, "", lwo + ": " + asLwo},
        {{"run", "GetLength", "--mesh", "-", "--format", "obj", "--select", "0"}, lwo, "standard input: " + asLwo},
        {{"run", "GetLength", "--mesh", example("corner.obj"), "--select", "0,1", "--svg", file("out.png").string()},
         "",
         "--svg: " + file("out.png").string() + ": not a picture file name (it must end in .svg)\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.err);
        const Outcome run = row.input.empty() ? host(row.arguments) : host(row.arguments, row.input);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quorbel-host: " + row.err);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(fs::exists(file("out.png")));
    // The ending is a name's, in any case.
    const Outcome upper = host(
        {"run", "GetLength", "--mesh", example("corner.obj"), "--select", "0,1", "--svg", file("out.SVG").string()});
    EXPECT_EQ(upper.status, 0) << upper.err;
    EXPECT_TRUE(fs::exists(file("out.SVG")));
}

// Every file of a folder, with a hash of its bytes, or 0 for a folder.
std::map<std::string, std::size_t> contentsOf(const fs::path &folder) {
    // Keyed by the path relative to the folder, in a map, so that two snapshots compare equal
    // whatever order the directory was walked in. File contents are hashed through slurp, which
    // follows a link, so a link counts with the bytes of the file it leads to. Folders are
    // entered, and appear with 0 themselves.
    std::map<std::string, std::size_t> contents;
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        contents[fs::relative(entry.path(), folder).string()] =
            entry.is_directory() ? 0 : std::hash<std::string>()(slurp(entry.path()));
    }
    return contents;
}

// A file a run writes is compared, as a file, with every file the run reads, with the
// others it writes and with standard output; a run that fails on any of them, at any
// point, writes none: every file in the folder stays as it was.
TEST_F(QuorbelHost, EveryFileOfARunIsCheckedAgainstTheOthersAndAFailedRunWritesNone) {
    const fs::path work = file("work");
    fs::create_directory(work);
    const auto in = [&](const std::string &name) { return (work / name).string(); };
    fs::copy_file(example("pairs.obj"), in("m.obj"));
    fs::copy_file(fs::path(QUORBEL_HOST_PATH).parent_path() / "Quorbel.p", in("M.p"));
    std::ofstream(in("list.txt")) << "0,1\n";
    std::ofstream(in("o.obj")) << "previous output\n";
    fs::create_directory(in("jd"));
    fs::create_directories(in("dm/GetLength.svg"));
    fs::create_symlink("m.obj", in("link.obj"));
    const std::string longName = in(std::string(240, 'n') + ".obj");
    const std::vector<std::string> run = {"run", "SetQuorbel", "--mesh", in("m.obj"), "--select", "0-3"};
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> arguments = run;
        arguments.insert(arguments.end(), more.begin(), more.end());
        return arguments;
    };
    const struct {
        const char *name;
        std::vector<std::string> arguments;
        std::string input;   // standard input; /dev/null when empty
        std::string output;  // standard output's redirection; the fixture's file when empty
        std::string names;   // what the message must name
    } rows[] = {
        // --json=FILE is one of the run's files.
        {"--json on the mesh", with({"--json=" + in("m.obj")}), "", "",
         "--json: " + in("m.obj") + " is the mesh file (--mesh); --json would replace it"},
        {"--json on the mesh through a link", with({"--json=" + in("link.obj")}), "", "", "is the mesh file (--mesh)"},
        {"--json on --output", with({"--output", in("o.obj"), "--json=" + in("o.obj")}), "", "",
         "--output and --json both name " + in("o.obj")},
        {"--json on --svg", with({"--svg", in("p.svg"), "--json=" + in("p.svg")}), "", "",
         "--svg and --json both name " + in("p.svg")},
        {"--json on a list's file",
         {"run", "GetLength", "--mesh", in("m.obj"), "--select", "@" + in("list.txt"), "--json=" + in("list.txt")},
         "",
         "",
         "is the list of --select (@FILE)"},
        {"--svg on the module", with({"--module", in("M.p"), "--svg", in("M.p")}), "", "",
         "--svg: " + in("M.p") + " is the module (--module)"},
        {"info's --json on its mesh", {"info", in("m.obj"), "--json=" + in("m.obj")}, "", "", "is the mesh file"},
        {"list's --json on its module",
         {"list", "--module", in("M.p"), "--json=" + in("M.p")},
         "",
         "",
         "--json: " + in("M.p") + " is the module (--module)"},
        // Standard input and output are files too.
        {"--svg on standard input's file",
         {"run", "SetQuorbel", "--mesh", "-", "--format", "obj", "--select", "0,1", "--svg", in("m.obj")},
         in("m.obj"),
         "",
         "--svg: " + in("m.obj") + " is standard input, which holds the mesh (--mesh -)"},
        {"info's --json on standard input's file",
         {"info", "-", "--format", "obj", "--json=" + in("m.obj")},
         in("m.obj"),
         "",
         "is standard input"},
        {"--svg on standard output besides --output -", with({"--output", "-", "--svg", "/dev/stdout"}), "",
         ">" + shellQuoted(in("out")), "--svg: /dev/stdout is standard output"},
        {"standard output appended to the mesh", with({}), "", ">>" + shellQuoted(in("m.obj")),
         "standard output is the mesh file (--mesh): the report would be written into it"},
        // Every target is checked before any is staged, and none is put in place unless all are.
        {"--json into no folder", with({"--output", in("o.obj"), "--svg", in("p.svg"), "--json=" + in("nodir/x.json")}),
         "", "", "--json: " + in("nodir/x.json") + ": cannot be written: No such file or directory"},
        {"--json on a folder", with({"--output", in("m.obj"), "--json=" + in("jd")}), "", "",
         "--json: " + in("jd") + ": cannot be written: it is a directory"},
        {"standard output full", with({"--output", "-", "--svg", in("p.svg")}), "", ">/dev/full",
         "standard output: cannot be written: No space left on device"},
        // The name is shown cut short, with its size.
        {"--output's name too long", with({"--svg", in("p.svg"), "--output", in(std::string(300, 'n') + ".obj")}), "",
         "",
         "nnn… (" + std::to_string(in(std::string(300, 'n') + ".obj").size()) +
             " bytes): cannot be written: File name too long"},
        {"a demo picture on a folder",
         {"demo", "--out", in("dm")},
         "",
         "",
         "--out: " + in("dm/GetLength.svg") + ": cannot be written: it is a directory"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        std::map<std::string, std::size_t> before = contentsOf(work);
        const Outcome outcome = host(row.arguments, row.input.empty() ? "/dev/null" : row.input, row.output);
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        // One error, the last line; the report may come before it when the mesh had standard output.
        const std::size_t error = outcome.err.find("quorbel-host: ");
        EXPECT_EQ(outcome.err.find('\n', error), outcome.err.size() - 1) << outcome.err;
        EXPECT_NE(outcome.err.find(row.names, error), std::string::npos) << outcome.err;
        std::map<std::string, std::size_t> after = contentsOf(work);
        // What the shell made of a redirection before the tool ran.
        before.erase("out");
        after.erase("out");
        EXPECT_EQ(after, before);
    }
    // A name of 240 characters fits, though its temporary file's name is longer still.
    const Outcome longOne = host(with({"--svg", in("p.svg"), "--output", longName}));
    EXPECT_EQ(longOne.status, 0) << longOne.err;
    EXPECT_TRUE(fs::is_regular_file(longName));
    EXPECT_TRUE(fs::is_regular_file(in("p.svg")));
}

// The repro of a planted link: a writer with a fixed temporary name would follow it.
TEST_F(QuorbelHost, WritesNoFileThroughALinkPlantedBesideItAndWritesThroughTheTargetsOwnLink) {
    std::ofstream(file("victim.txt")) << "precious\n";
    fs::create_symlink("victim.txt", file("pic.svg.partial"));
    fs::create_directory(file("real"));
    fs::copy_file(example("corner.obj"), file("real/corner.obj"));
    fs::create_symlink("real/corner.obj", file("link.obj"));
    // The mesh and --output name the same link. Writing the edited mesh over the one it was read
    // from is allowed, in contrast to --svg or --json on the mesh, which the rows above expect to
    // be refused.
    const Outcome run =
        host({"run", "SetRightAngle", "--mesh", file("link.obj").string(), "--select", "0,1,2", "--panel", "key:1",
              "--svg", file("pic.svg").string(), "--output", file("link.obj").string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(file("victim.txt")), "precious\n");
    // symlink_status looks at the name itself and does not follow a link, so this shows that
    // pic.svg is a file of its own and did not become a link to victim.txt.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file("pic.svg"))));
    // Taken together with the next line: the link is still a link, and the file behind it has the
    // new contents. A file renamed over link.obj would have replaced the link and left
    // real/corner.obj as it was.
    EXPECT_TRUE(fs::is_symlink(file("link.obj")));
    EXPECT_NE(slurp(file("real/corner.obj")), slurp(example("corner.obj")));
}

// A conversion succeeds with status 0 and tells its losses on standard error. The comparison is of
// the whole text, so an extra loss, a missing one or another order fails, and the quoted set name
// and the listed chunk are part of it.
TEST_F(QuorbelHost, ConvertWritesTheOtherFormatAndListsWhatItCannotHold) {
    // 1e-50 is far below the smallest positive float32, about 1.4e-45, so it becomes 0 and the
    // change equals the value itself. The other coordinates, 0, 1 and 0.5, are exact in 32 bits,
    // hence a count of one.
    std::ofstream(file("tiny.obj")) << "v 0 0 0\nv 1e-50 1 0\nv 0.5 0 0\nf 1 2 3\n";
    const struct {
        std::string mesh;
        std::string output;
        std::vector<std::string> losses;
    } rows[] = {
        {example("curve.lwo"),
         file("curve.obj").string(),
         {"1 curve becomes a line", "1 selection set dropped (\"ends\")", "other chunks dropped: TAGS"}},
        {file("tiny.obj").string(),
         file("tiny.lwo").string(),
         {"1 coordinate rounds to a 32-bit float (a change of 1e-50)"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.output);
        const Outcome run =
            host({"run", "GetLength", "--mesh", row.mesh, "--select", "0,1", "--output", row.output, "--convert"});
        ASSERT_EQ(run.status, 0) << run.err;
        // Built in the order of `losses`, one line with the tool's prefix for each, to be compared
        // with the whole of standard error.
        std::string expected;
        for (const std::string &loss : row.losses) {
            expected += "quorbel-host: --convert: " + loss + "\n";
        }
        EXPECT_EQ(run.err, expected);
        EXPECT_TRUE(fs::is_regular_file(row.output));
    }
    // The points a command moved round too: every coordinate of this mesh is a float, and
    // the moved point's two new ones are not.
    std::ofstream(file("exact.obj")) << "v 0 0 0\nv 1 1 0\nl 1 2\n";
    // Length 1 from (0, 0, 0) towards (1, 1, 0) puts the moved point at about (0.7071, 0.7071, 0).
    // Neither 0.7071... fits a float exactly while the 0 does, so the count is 2. Counting the
    // mesh as it was read would find none.
    const Outcome moved = host({"run", "SetQuorbel", "--mesh", file("exact.obj").string(), "--select", "0,1", "--panel",
                                "set:Length=1", "--output", file("exact.lwo").string(), "--convert"});
    ASSERT_EQ(moved.status, 0) << moved.err;
    EXPECT_NE(moved.err.find("quorbel-host: --convert: 2 coordinates round to 32-bit floats"), std::string::npos)
        << moved.err;
}

// A module named without a folder is the file of that name here, not one the loader
// finds on its search path.
TEST_F(QuorbelHost, AModuleNamedWithoutAFolderIsTakenFromTheCurrentFolder) {
    // The broken module is given the shipped module's file name. Which of the two was loaded can
    // then be told from the run's behaviour alone, as the name in the command line fits both.
    fs::copy_file(QUORBEL_BROKEN_MODULE_PATH, file("Quorbel.p"));
    // The command is put together here because it needs a cd in front, which host() does not
    // offer. After the cd, the relative names Quorbel.p, out and err all stand for files in the
    // scratch folder; the absolute paths of the program and the mesh are not affected.
    const std::string command = "cd " + shellQuoted(directory_.string()) + " && " + shellQuoted(QUORBEL_HOST_PATH) +
                                " run SetVecByEllipseAngle --mesh " + shellQuoted(example("ellipse.obj")) +
                                " --select 0,1,2,3,4 --module Quorbel.p --json >out 2>err </dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << slurp(file("err"));
    // The broken module's sound command shows no panel; the shipped one would.
    EXPECT_NE(slurp(file("out")).find(R"("panel":null)"), std::string::npos) << slurp(file("out"));
}

// A report that does not reach standard output is a failure, told on standard error.
TEST_F(QuorbelHost, AReportThatCannotBeWrittenIsAnError) {
    // Two ways for output to get lost: /dev/full accepts being opened and fails on writing with
    // "no space left", while >&- starts the tool with no standard output at all. The first shows
    // up late, when buffered text is flushed, so a tool that does not check the flush would end
    // with status 0.
    for (const char *redirect : {">/dev/full", ">&-"}) {
        SCOPED_TRACE(redirect);
        for (const std::string verb : {"list", "list --json"}) {
            // The verb is left unquoted on purpose, so that the shell splits "list --json" into
            // two words. The redirection goes in as it is, too, since it is an operator and not a
            // file name.
            const std::string command = shellQuoted(QUORBEL_HOST_PATH) + " " + verb + " " + redirect + " 2>" +
                                        shellQuoted(file("err").string()) + " </dev/null";
            const int raw = std::system(command.c_str());
            EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << verb;
            EXPECT_NE(slurp(file("err")).find("standard output: cannot be written"), std::string::npos)
                << slurp(file("err"));
        }
    }
}

// The line of one check in the report, or "" when it is not there.
std::string checkLine(const std::string &report, const std::string &who, const std::string &check) {
    // For "  SetDivAngle: moves: Success (0 of 4 cases failed)" this gives "Success (0 of 4 cases
    // failed)". The two leading spaces and both colons belong to the search text, so neither a
    // command nor a check matches as part of a longer name.
    const std::string start = "  " + who + ": " + check + ": ";
    const std::size_t at = report.find(start);
    if (at == std::string::npos) {
        return "";
    }
    return report.substr(at + start.size(), report.find('\n', at) - at - start.size());
}

// The replay command given under a check's line.
std::string replayOf(const std::string &report, const std::string &who, const std::string &check) {
    const std::size_t line = report.find("  " + who + ": " + check + ": ");
    // The first "replay: " after the check's line may belong to a later check. `next` is the
    // following line of the same command, and a replay beyond it is not this check's, so the
    // answer is "". When there is no such line, `next` is npos and the comparison lets the replay
    // through.
    const std::size_t replay = report.find("replay: ", line);
    const std::size_t next = report.find("\n  " + who + ": ", line + 1);
    if (line == std::string::npos || replay == std::string::npos || replay > next) {
        return "";
    }
    // The 8 is the length of "replay: ". What is returned runs to the end of the line and is a
    // command ready for the shell, with its quotes in place.
    return report.substr(replay + 8, report.find('\n', replay) - replay - 8);
}

// A check has three ways to end well: held without cases, such as those of loading the module,
// held over the cases run, and skipped where it does not apply. GetAngle shows no panel, so its
// panel check is skipped and does not count as a failure.
TEST_F(QuorbelHost, ValidatePassesTheBuiltModule) {
    const Outcome text = host({"validate", "--seed", "5", "--runs", "4"});
    ASSERT_EQ(text.status, 0) << text.out << text.err;
    EXPECT_EQ(checkLine(text.out, "load", "exports only _mod_descrip"), "Success");
    // The 4 is the number given with --runs. Pinning it shows that the cases were really run: a
    // check that tried nothing could report success as well.
    EXPECT_EQ(checkLine(text.out, "SetDivAngle", "moves"), "Success (0 of 4 cases failed)");
    EXPECT_EQ(checkLine(text.out, "GetAngle", "panels"), "Skipped");
    EXPECT_NE(text.out.find("passed: every check held (seed 5)"), std::string::npos) << text.out;

    const Outcome json = host({"validate", "--seed", "5", "--runs", "2", "--only", "^GetAngle$", "--json"});
    ASSERT_EQ(json.status, 0) << json.out << json.err;
    // The JSON repeats the settings needed to run the same validation again. case is null because
    // no single case was asked for, and the 10 seconds are the default, as --timeout is not given
    // here.
    EXPECT_NE(json.out.find(R"("seed":5,"runs":2,"case":null,"timeoutSeconds":10,"passed":true,"checks":[)"),
              std::string::npos)
        << json.out;
    EXPECT_NE(
        json.out.find(
            R"({"command":"GetAngle","check":"reporting","status":"Success","cases":2,"failures":0,"details":[]})"),
        std::string::npos)
        << json.out;
    // The pattern ^GetAngle$ is anchored at both ends. Other commands have to be missing from the
    // report altogether, not listed as skipped.
    EXPECT_EQ(json.out.find("SetDivAngle"), std::string::npos) << "--only lets other commands through";
}

// A module whose every command but one breaks the protocol in its own way: each fault is
// caught by the check it breaks, and its replay command shows it again.
TEST_F(QuorbelHost, ValidateFailsABrokenModuleCheckByCheckWithAReplay) {
    // A limit of a few seconds: the hanging case takes all of it, and on a loaded machine a
    // case that only waits for a core must not be taken for one that hangs.
    const Outcome report =
        host({"validate", "--module", QUORBEL_BROKEN_MODULE_PATH, "--seed", "1", "--runs", "40", "--timeout", "3"});
    // Status 3 means that the validator did its work and the module failed, as opposed to 1, which
    // would mean that the validator could not be run as asked.
    ASSERT_EQ(report.status, 3) << report.out << report.err;
    // Each fault of the broken module is paired with the check that has to catch it, and GetAngle
    // stands here twice because it has two. The rows with Success matter as much: the module
    // loads, its registry is in order, and SetVecByEllipseAngle is sound, so a validator that
    // failed everything would not pass.
    const struct {
        const char *who;
        const char *check;
        const char *status;
    } rows[] = {
        {"load", "exports only _mod_descrip", "Failed"},
        {"load", "opens with nothing unresolved", "Success"},
        {"load", "registry: seven commands, class and tags", "Success"},
        {"SetQuorbel", "edits", "Failed"},           // skips done
        {"SetRightAngle", "robustness", "Timeout"},  // hangs on three points
        {"SetDivAngle", "moves", "Failed"},          // moves a point to NaN
        {"GetLength", "results", "Failed"},          // measures on without its edit
        {"GetAngle", "reporting", "Failed"},         // leaks a global block
        {"GetAngle", "edits", "Failed"},             // calls the host's delete-point slot
        {"MovPntCrvInterpPos", "robustness", "Crashed"},
        {"SetVecByEllipseAngle", "moves", "Success"},
        {"SetVecByEllipseAngle", "robustness", "Success"},
    };
    for (const auto &row : rows) {
        // Just the beginning is compared, as the counts behind the status depend on how many of
        // the 40 random cases happened to select what triggers the fault.
        EXPECT_TRUE(checkLine(report.out, row.who, row.check).starts_with(row.status))
            << row.who << ": " << row.check << " in\n"
            << report.out;
    }
    EXPECT_NE(report.out.find("FAILED: "), std::string::npos);

    // The replay names one case and one command, and fails the same check again.
    const std::string replay = replayOf(report.out, "SetDivAngle", "moves");
    ASSERT_NE(replay.find(" --case "), std::string::npos) << report.out;
    ASSERT_NE(replay.find("--only '^SetDivAngle$'"), std::string::npos) << replay;
    // The replay line is run exactly as the report gives it, which tests that a user can paste it
    // into a shell. 2>&1 comes after the redirection to the file, so both streams end up in that
    // file.
    const int raw = std::system((replay + " >" + shellQuoted(file("replay").string()) + " 2>&1").c_str());
    EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 3);
    const std::string replayed = slurp(file("replay"));
    // One case of one: the replay repeats the failing case alone instead of all 40, and the fault
    // shows in it again. Without that, the reported case would not be a reproduction.
    EXPECT_EQ(checkLine(replayed, "SetDivAngle", "moves"), "Failed (1 of 1 cases failed)") << replayed;
    EXPECT_EQ(checkLine(replayed, "SetQuorbel", "edits"), "") << "the replay runs one command";
}

// The verdict is the seed's, the cases' and the module's alone: as many cases at once as
// asked for, ending in whatever order, give the same report byte for byte, and the same
// progress lines in the commands' order.
TEST_F(QuorbelHost, ValidateTellsTheSameReportAtAnyNumberOfJobs) {
    // A time limit is wall time, which a loaded machine stretches: the built module's rows
    // take seeds whose cases are all small, and keep the default limit, so that none comes
    // near it. The broken module's hang needs a short one.
    const struct {
        // An empty module name stands for the built module, for which --module is left out further
        // down. Status 3 is expected from the broken module and 0 from the built one, so equal
        // reports are asked for both when cases fail and when they hold.
        const char *module;
        const char *seed;
        const char *runs;
        const char *timeout;
        int status;
    } rows[] = {
        {QUORBEL_BROKEN_MODULE_PATH, "1", "20", "2", 3},
        {QUORBEL_BROKEN_MODULE_PATH, "7", "20", "2", 3},
        {"", "3", "12", "10", 0},
        {"", "9", "12", "10", 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.module) + " seed " + row.seed);
        std::vector<std::string> arguments = {"validate", "--seed",    row.seed,   "--runs",
                                              row.runs,   "--timeout", row.timeout};
        if (*row.module != '\0') {
            arguments.insert(arguments.end(), {"--module", row.module});
        }
        // Runs the row with a number of jobs and one more option. Despite its name, `json` also
        // carries "--quiet", which is used for comparing the text reports.
        const auto at = [&](const char *jobs, const char *json) {
            std::vector<std::string> words = arguments;
            words.insert(words.end(), {"--jobs", jobs, json});
            return host(words);
        };
        const Outcome one = at("1", "--json");
        ASSERT_EQ(one.status, row.status) << one.out << one.err;
        const Outcome eight = at("8", "--json");
        EXPECT_EQ(eight.status, row.status);
        // Eight jobs finish in an order that varies from run to run, so equal bytes on both
        // streams mean that results are put in order before they are told. The run with one job
        // serves as the reference, and its status is asserted first.
        EXPECT_EQ(eight.out, one.out);
        EXPECT_EQ(eight.err, one.err);
        // Seven newlines are one progress line for each of the seven commands. The next check
        // fixes the first one: SetQuorbel, the first of the registry, with its cases done in full.
        EXPECT_EQ(std::count(one.err.begin(), one.err.end(), '\n'), 7) << one.err;
        EXPECT_TRUE(
            one.err.starts_with(std::string("validate: SetQuorbel: ") + row.runs + " of " + row.runs + " cases done\n"))
            << one.err;
        EXPECT_EQ(at("8", "--quiet").out, at("1", "--quiet").out) << "the text report";
    }
    const Outcome none = host({"validate", "--jobs", "0", "--runs", "1"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("--jobs"), std::string::npos) << none.err;
}

// Three layers, numbered 0, 5 and 2 in file order, each with its own point list: the
// tool numbers their points 0-3, 4-6 and 7-8.
std::string layeredFile(const lwo2::Point &moved = {3, 4, 1}, const lwo2::Point &max = {3, 4, 1}) {
    using namespace lwo2;
    // The indices inside a layer count from that layer's own first point. The curve's 0, 1, 2 in
    // layer 5 are thus the tool's points 4, 5, 6, and the set "tip" with 2, 0 is points 6 and 4.
    // Layer 2 has points but no polygon and no name. `moved` and `max` are the third point and the
    // box corner of layer 5, so that a test can build the file it expects after that point has
    // moved.
    return form(chunk("TAGS", s0("Default")) + layr(0, "base") + pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
                bbox({0, 0, 0}, {1, 1, 0}) + pols("FACE", {{{0, 1, 2, 3}}}) + layr(5, "mid") +
                pnts({{0, 0, 1}, {3, 0, 1}, moved}) + bbox({0, 0, 1}, max) + pols("CURV", {{{0, 1, 2}}}) +
                pick("tip", {2, 0}) + layr(2) + pnts({{10, 0, 0}, {10, 2, 0}}) + bbox({10, 0, 0}, {10, 2, 0}));
}

// The whole report is compared, so its wording is fixed too: singular and plural, "none" for a
// layer without polygons, and no quotes for a layer without a name. The bounding box spans the
// three layers: the 10 in x comes from layer 2, the 4 in y from layer 5.
TEST_F(QuorbelHost, InfoTellsLayersTheirIndexRangesSetsAndBounds) {
    const std::string mesh = written("layers.lwo", layeredFile());
    const Outcome info = host({"info", mesh});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, mesh +
                            ": LWO2, 9 points, 2 polygons, 3 layers\n"
                            "  layer 0 \"base\": points 0-3 (4 points), polygons 0 (1 face)\n"
                            "  layer 5 \"mid\": points 4-6 (3 points), polygons 1 (1 curve)\n"
                            "  layer 2: points 7-8 (2 points), polygons none (no polygons)\n"
                            "  selection set \"tip\": 2 points, in layer 5\n"
                            "  bounding box: x 0 to 10, y 0 to 4, z 0 to 1\n");
    const Outcome obj = host({"info", example("corner.obj")});
    ASSERT_EQ(obj.status, 0) << obj.err;
    EXPECT_EQ(obj.out, example("corner.obj") +
                           ": OBJ, 4 points, 1 polygon, 1 layer\n"
                           "  layer 0: points 0-3 (4 points), polygons 0 (1 face)\n"
                           "  bounding box: x 0 to 2.6, y 0 to 2, z 0 to 0\n");
    const Outcome json = host({"info", mesh, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    // Layer 5 starts at point 4 because layer 0 holds four, and at polygon 1 because layer 0 holds
    // one. "number" is the layer's own number from the file, which is neither its position nor an
    // index.
    EXPECT_NE(json.out.find(R"({"number":5,"name":"mid","firstPoint":4,"pointCount":3,"firstPolygon":1,)"
                            R"("polygonCount":1,"polygonTypes":{"face":0,"curve":1,"patch":0,"bone":0}})"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find(R"("selectionSets":[{"name":"tip","points":2,"layer":5}])"), std::string::npos) << json.out;
}

// LWO2 holds 32-bit values: info writes each by the float's own shortest text, which
// reads back to the same float, and counts patches in English.
TEST_F(QuorbelHost, InfoWritesAnLwosValuesByTheirFloatsTextAndCountsPatches) {
    using namespace lwo2;
    // The values are chosen to show a float widened to double: 0.6F printed that way would read
    // 0.6000000238418579 and not 0.6. One z is 1e-7 to bring in the exponent form, and the two
    // patches have four points and three.
    const std::string mesh = written(
        "patches.lwo", form(chunk("TAGS", s0("Default")) + layr(0) +
                            pnts({{-0.8F, 0.1F, 0}, {0.6F, 0, 0}, {0.6F, 0.3F, 1e-7F}, {0, 0.3F, 0}}) +
                            bbox({-0.8F, 0, 0}, {0.6F, 0.3F, 1e-7F}) + pols("PTCH", {{{0, 1, 2, 3}}, {{0, 1, 2}}})));
    const Outcome text = host({"info", mesh});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("polygons 0-1 (2 patches)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("bounding box: x -0.8 to 0.6, y 0 to 0.3, z 0 to 1e-07\n"), std::string::npos) << text.out;
    const Outcome json = host({"info", mesh, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(R"("boundingBox":{"min":[-0.8,0,0],"max":[0.6,0.3,1e-07]}})"), std::string::npos)
        << json.out;
}

// info calls a bone a skelegon, as the guide and the commands' messages do; the JSON
// keeps its key.
TEST_F(QuorbelHost, InfoCallsBonesSkelegons) {
    const Outcome text = host({"info", example("skelegon.lwo")});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("polygons 0-1 (2 skelegons)\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("bone"), std::string::npos) << text.out;
    const Outcome json = host({"info", example("skelegon.lwo"), "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(R"("polygonTypes":{"face":0,"curve":0,"patch":0,"bone":2})"), std::string::npos)
        << json.out;
}

// The run's JSON names the mesh it read and gives a measured value as a number too.
TEST_F(QuorbelHost, RunsJsonNamesTheMeshAndGivesTheMeasuredValueAsANumber) {
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        const char *fields;
    } rows[] = {
        {{"GetLength", "--mesh", example("corner.obj"), "--select", "0,1"},
         "",
         R"("clipboard":"2","clipboardChange":"command",)"},
        {{"GetLength", "--mesh", "-", "--format", "obj", "--select", "0,1"},
         example("corner.obj"),
         R"("mesh":"standard input","measured":2,"note":null})"},
        {{"GetLength", "--mesh", example("corner.obj"), "--select", "0"}, "", R"("measured":null,"note":null})"},
        {{"SetRightAngle", "--mesh", example("corner.obj"), "--select", "0,1,2"},
         "",
         R"("measured":null,"note":null})"},
    };
    for (const auto &row : rows) {
        std::vector<std::string> arguments = {"run"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        arguments.emplace_back("--json");
        const Outcome run = row.input.empty() ? host(arguments) : host(arguments, row.input);
        EXPECT_NE(run.out.find(row.fields), std::string::npos) << run.out;
        if (row.input.empty()) {
            EXPECT_NE(run.out.find(R"("mesh":")" + example("corner.obj") + R"(",)"), std::string::npos) << run.out;
        }
    }
}

// Indices run across the layers; --layer restricts a run to some, by their numbers, and
// the indices stay the file's.
TEST_F(QuorbelHost, LayersAreNumberedAcrossTheFileAndChosenByTheirNumbers) {
    const std::string mesh = written("layers.lwo", layeredFile());
    // The lengths follow from the points in layeredFile. Points 4, 5, 6 are (0,0,1), (3,0,1),
    // (3,4,1), so 3 + 4 = 7; the set "tip" goes straight from 6 to 4, which is 5; points 7 and 8
    // are 2 apart. Layer 2 has no polygons, so its points have no side between them, and 7-8 is
    // refused as an edge although both points exist.
    const struct {
        std::vector<std::string> options;
        std::string expect;  // the measured value, or the error's words
        int status;
    } rows[] = {
        {{"--select", "4,5,6"}, "info: 7 | Copied", 0},
        {{"--layer", "5", "--select", "4,5,6"}, "info: 7 | Copied", 0},
        {{"--layer", "2", "--select", "all"}, "info: 2 | Copied", 0},
        {{"--layer", "5, 2", "--select", "all"}, "info: 17.124038404", 0},  // 3 + 4, then the root of 66 across, then 2
        {{"--select-set", "tip"}, "info: 5 | Copied", 0},
        {{"--select-edges", "4-5"}, "info: 3 | Copied", 0},
        {{"--layer", "5", "--select-polygons", "1", "--arg", "8"}, "| Copied", 0},
        {{"--select", "3,4"}, "info: 1.41421356237309", 0},  // from layer 0 to layer 5
        {{"--layer", "5", "--select", "0,4"},
         "--select: point 0 is in layer 0 of " + mesh + ", which --layer leaves out",
         1},
        {{"--layer", "9", "--select", "0"}, "has no layer 9 (its layers: 0, 5, 2)", 1},
        {{"--layer", "5,5", "--select", "4"}, "--layer: layer 5 is given twice", 1},
        {{"--layer", "0", "--select-set", "tip"},
         "selection set \"tip\" has no point in the layers of " + mesh + " that --layer chose",
         1},
        {{"--layer", "0", "--select-edges", "4-5"},
         "4-5 is no side of any polygon in the layers of " + mesh + " that --layer chose",
         1},
        {{"--layer", "2", "--select-edges", "7-8"},
         "7-8 is no side of any polygon in the layers of " + mesh + " that --layer chose",
         1},
        {{"--layer", "2", "--select-edges", "8-7,0-1"},
         "0-1 is no side of any polygon in the layers of " + mesh + " that --layer chose",
         1},
        {{"--layer", "0", "--select-polygons", "1"}, "--select-polygons: polygon 1 is in layer 5 of " + mesh, 1},
    };
    for (const auto &row : rows) {
        std::vector<std::string> arguments = {"run", "GetLength", "--mesh", mesh};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        // The value of the row's first option serves as its label. For the rows that start with
        // --layer this is the layer's number, which several rows share.
        SCOPED_TRACE(row.options[1]);
        const Outcome run = host(arguments);
        EXPECT_EQ(run.status, row.status) << run.out << run.err;
        // A run that worked tells its value on standard output, and a failed one its error on
        // standard error. Choosing the stream by the expected status also checks that the text
        // came out on the right one.
        EXPECT_NE((row.status == 0 ? run.out : run.err).find(row.expect), std::string::npos) << run.out << run.err;
    }
}

// A point of a later layer moved, with or without --layer: the file changes in that
// point's coordinates and its layer's box alone.
TEST_F(QuorbelHost, AMoveInALaterLayerChangesThatLayersBytesAlone) {
    const std::string mesh = written("layers.lwo", layeredFile());
    // Point 6 is pulled to 1 from point 4 along their direction (3, 4, 0) / 5.
    const std::string expected = layeredFile({0.6f, 0.8f, 1}, {3, 0.8f, 1});
    // The three ways to choose layers lead to the same move: no option, layer 5 alone, and 2,5,
    // which is not the file's order. The empty vector is written with its type so that the
    // compiler can deduce the list's element type from it.
    for (const std::vector<std::string> &layer : {std::vector<std::string>{}, {"--layer", "5"}, {"--layer", "2,5"}}) {
        SCOPED_TRACE(layer.empty() ? "every layer" : layer[1]);
        const fs::path out = file("out.lwo");
        std::vector<std::string> arguments = {"run",     "SetQuorbel",   "--mesh",   mesh,         "--select", "4,6",
                                              "--panel", "set:Length=1", "--output", out.string(), "--json"};
        arguments.insert(arguments.end(), layer.begin(), layer.end());
        const Outcome run = host(arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        // The search stops after "0.6", because the JSON gives the computed coordinate, whose last
        // digits need not be those of the decimal 0.6. The exact values are checked through the
        // file below.
        EXPECT_NE(run.out.find(R"("moves":[{"point":6,"from":[3,4,1],"to":[0.6)"), std::string::npos) << run.out;
        // The box of layer 5 shrinks with the move: its largest y drops from 4 to 0.8, while its
        // largest x stays 3, which point 5 at (3,0,1) still holds. A writer that left the old box,
        // or recomputed one from the moved point alone, would differ here.
        EXPECT_EQ(slurp(out), expected);
    }
}

// A layer whose points come in two PNTS, its box before both: a move in the second list
// makes the box that of all the layer's points, the box info then reports.
TEST_F(QuorbelHost, AMoveInALayersSecondPointListMakesItsBoxTheOneInfoReports) {
    using namespace lwo2;
    const auto build = [](const Point &moved, const Point &max) {
        return form(layr(0) + bbox({0, 0, 0}, max) + pnts({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}) +
                    pnts({{0, 0, 0}, moved}) + pols("FACE", {{{0, 1}}}));
    };
    const std::string mesh = written("lists.lwo", build({9, 0, 0}, {9, 9, 9}));
    const fs::path out = file("out.lwo");
    // Point 5 is pulled out along x from point 4, to 33.3.
    const Outcome run = host({"run", "SetQuorbel", "--mesh", mesh, "--select", "4,5", "--panel", "set:Length=33.3",
                              "--output", out.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(out), build({33.3F, 0, 0}, {33.3F, 1, 0}));
    const Outcome info = host({"info", out.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("  bounding box: x 0 to 33.3, y 0 to 1, z 0 to 0\n"), std::string::npos) << info.out;
}

TEST_F(QuorbelHost, SelectionsTakeRangesAllAndSpaces) {
    const std::string mesh = example("corner.obj");
    // Each short form stands next to the plain list it means. A range may run downwards, so 3-0 is
    // 3,2,1,0 and is not sorted, and spaces are allowed after a comma, around the dash and at both
    // ends.
    const struct {
        const char *list;
        const char *same;  // the plain list it means
    } rows[] = {
        {"0-3", "0,1,2,3"},    {"3-0", "3,2,1,0"},  {"all", "0,1,2,3"},
        {"0, 1,  2", "0,1,2"}, {"2, 0-1", "2,0,1"}, {" 1 - 3 ", "1,2,3"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.list);
        const Outcome typed = host({"run", "GetLength", "--mesh", mesh, "--select", row.list});
        const Outcome plain = host({"run", "GetLength", "--mesh", mesh, "--select", row.same});
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(typed.status, 0) << typed.err;
        EXPECT_EQ(typed.out, plain.out);
    }
    // `options` follow a command line that already has its mesh, which is why the row with another
    // --mesh is reported as given 2 times. "-1" has to be taken as the value of --select and
    // judged as an index, and "all,0" counts as naming point 0 twice.
    const struct {
        std::vector<std::string> options;
        std::string names;
    } errors[] = {
        {{"--select", "0-9"}, "--select: point index 9 is out of range (" + mesh + " has 4 points)"},
        {{"--select", "1-x"}, "--select: \"x\" is not an index from 0"},
        {{"--select", "all,0"}, "--select: point 0 is given twice"},
        {{"--select", "-1"}, "--select: \"-1\" is not an index from 0"},
        {{"--select-set", "none"}, "has no selection set \"none\" (it has none)"},
        {{"--select", "0", "--select-set", "ends"}, "--select"},
        {{"--select-polygons", "0", "--select-edges", "0-1"}, "--select-polygons excludes --select-edges"},
        {{"--select", "0", "--select", "1"}, "--select is given 2 times; give it once"},
        {{"--mesh", mesh, "--select", "0,1"}, "--mesh is given 2 times"},
    };
    for (const auto &row : errors) {
        SCOPED_TRACE(row.names);
        std::vector<std::string> arguments = {"run", "GetLength", "--mesh", mesh};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        const Outcome run = host(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(row.names), std::string::npos) << run.err;
    }
    // "end" is only the beginning of the set's name "ends". Names are matched whole, and the
    // message lists the sets there are, so that the slip can be seen.
    const Outcome sets = host({"run", "GetLength", "--mesh", example("curve.lwo"), "--select-set", "end"});
    EXPECT_NE(sets.err.find("has no selection set \"end\" (its sets: \"ends\")"), std::string::npos) << sets.err;
}

// Inputs that have no end, or that repeat without end, stop with a one-line error
// before they fill the memory, and no file is written.
TEST_F(QuorbelHost, EndlessInputsStopAtABoundWithAOneLineError) {
    const std::string corner = example("corner.obj");
    const std::string victim = written("victim.obj", "old\n");
    // 10^5 points: a list repeating "all" or the whole range would hold billions of indices.
    std::string points;
    for (int i = 0; i < 100000; ++i) {
        points += "v " + std::to_string(i) + " 0 0\n";
    }
    const std::string big = written("big.obj", points);
    std::string alls = "all";
    std::string ranges;
    for (int i = 0; i < 30000; ++i) {
        alls += ",all";
        ranges += "0-99999,\n";
    }
    const std::string rangeFile = written("ranges.txt", ranges);
    const struct {
        std::vector<std::string> arguments;
        std::string input;  // standard input
        std::string names;
    } rows[] = {
        // Standard input is read as a file: a directory is refused, not read as an empty
        // mesh, and so is a closed one.
        {{"info", "-", "--format", "obj"}, ".", "standard input: cannot be read: it is a directory"},
        {{"info", "-", "--format", "obj"}, kClosedInput, "standard input: cannot be read: it is closed"},
        {{"run", "GetLength", "--mesh", "-", "--format", "lwo", "--select", "0", "--output", victim},
         kClosedInput,
         "standard input: cannot be read: it is closed"},
        {{"run", "GetLength", "--mesh", "-", "--format", "obj", "--select", "0", "--output", victim},
         ".",
         "standard input: cannot be read: it is a directory"},
        {{"info", "-", "--format", "obj", "--input-limit", "1000"},
         "/dev/zero",
         "standard input: cannot be read: it holds more than 1000 bytes, the most --input-limit lets it be read"},
        {{"run", "GetLength", "--mesh", "-", "--format", "lwo", "--input-limit", "100", "--output", victim},
         "/dev/zero",
         "standard input: cannot be read: it holds more than 100 bytes"},
        // A regular file is measured before it is read.
        {{"info", "-", "--format", "obj", "--input-limit", "10"}, corner, "it holds more than 10 bytes"},
        {{"info", "-", "--format", "obj", "--input-limit", "0"},
         corner,
         "--input-limit: \"0\" is not a count of bytes"},
        {{"info", "-", "--format", "obj", "--input-limit", "x"},
         corner,
         "--input-limit: \"x\" is not a count of bytes"},
        // A list stops at its first repeat, whatever follows it.
        {{"run", "GetLength", "--mesh", big, "--select", alls}, "/dev/null", "--select: point 0 is given twice"},
        {{"run", "GetLength", "--mesh", big, "--select", "@" + rangeFile},
         "/dev/null",
         "--select: point 0 is given twice"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.names);
        const Outcome run = host(row.arguments, row.input);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(row.names), std::string::npos) << run.err;
        EXPECT_EQ(slurp(victim), "old\n");
    }
    // A bound the input meets exactly is no error.
    const std::string size = std::to_string(fs::file_size(corner));
    const Outcome exact = host({"info", "-", "--format", "obj", "--input-limit", size}, corner);
    EXPECT_EQ(exact.status, 0) << exact.err;
    EXPECT_NE(exact.out.find("standard input: OBJ, 4 points"), std::string::npos) << exact.out;
}

// A list file is read as it is parsed, through one buffer: its memory is the mesh's, not
// the file's. Each run has 100 MiB of address space, where a list of 1 GiB, or of 160 MiB,
// cannot be held.
TEST_F(QuorbelHost, AListFileLargerThanTheMemoryIsReadWithinIt) {
#if defined(QUORBEL_ADDRESS_SANITIZER)
    GTEST_SKIP() << "AddressSanitizer reserves its shadow memory at start, which a capped address space cannot hold";
#endif
    const std::string within = "prlimit --as=" + std::to_string(100 << 20) + " ";
    const std::string corner = example("corner.obj");
    // A sparse file reads as NUL bytes, which separate nothing: one item of a GiB after the first two.
    const fs::path sparse = file("sparse.txt");
    std::ofstream(sparse, std::ios::binary) << "0,1\n";
    fs::resize_file(sparse, std::uintmax_t{1} << 30);
    const auto start = std::chrono::steady_clock::now();
    const Outcome nul =
        host({"run", "GetLength", "--mesh", corner, "--select", "@" + sparse.string()}, "/dev/null", "", within);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(nul.status, 1);
    std::string nuls;
    for (int i = 0; i < 99; ++i) {
        nuls += "\\0";
    }
    EXPECT_EQ(nul.err, "quorbel-host: --select: \"" + nuls + "\xE2\x80\xA6\" (" + std::to_string((1 << 30) - 4) +
                           " bytes) is not an index from 0\n");
    // Read at the pace of a disk from its cache; far from what holding it took (over 5 s).
    EXPECT_LT(seconds, 10.0);

    // Items at either end of 160 MiB of spaces, within a limit above it.
    const fs::path spaces = file("spaces.txt");
    {
        std::ofstream out(spaces, std::ios::binary);
        out << "0\n";
        const std::string run(1 << 20, ' ');
        for (int i = 0; i < 160; ++i) {
            out << run;
        }
        out << "1-3\n";
    }
    const std::string bound = std::to_string(fs::file_size(spaces) + 1);
    const Outcome given = host({"run", "GetLength", "--mesh", corner, "--select", "0-3"});
    ASSERT_EQ(given.status, 0) << given.err;
    const Outcome read =
        host({"run", "GetLength", "--mesh", corner, "--select", "@" + spaces.string(), "--input-limit", bound},
             "/dev/null", "", within);
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out, given.out);
}

// --input-limit bounds each input that has no size of its own: standard input and an
// @FILE list, under, at and over it. A mesh file is read whole, so a run that reads
// neither has nothing for it to bound.
TEST_F(QuorbelHost, TheInputLimitBoundsStandardInputAndListFiles) {
    const std::string corner = example("corner.obj");
    const std::string list = written("list.txt", "0,1 2\n3\n");
    const std::string size = std::to_string(fs::file_size(list));
    const std::string less = std::to_string(fs::file_size(list) - 1);
    const std::string more = std::to_string(fs::file_size(list) + 1);
    const std::string meshSize = std::to_string(fs::file_size(corner));
    const std::string tooLarge = "--select: " + list + ": cannot be read: it holds more than " + less +
                                 " bytes, the most --input-limit lets it be read";
    const struct {
        std::vector<std::string> arguments;
        std::string input;
        int status;
        std::string said;  // on standard output when 0, else on standard error
    } rows[] = {
        {{"--mesh", corner, "--select", "@" + list, "--input-limit", more},
         "/dev/null",
         0,
         "info: 6.505047558182087 | Copied"},
        {{"--mesh", corner, "--select", "@" + list, "--input-limit", size},
         "/dev/null",
         0,
         "info: 6.505047558182087 | Copied"},
        {{"--mesh", corner, "--select", "@" + list, "--input-limit", less}, "/dev/null", 1, tooLarge},
        {{"--mesh", corner, "--select-polygons", "@" + list, "--input-limit", less},
         "/dev/null",
         1,
         "--select-polygons: " + list + ": cannot be read: it holds more than " + less + " bytes"},
        // One limit bounds both, each on its own.
        {{"--mesh", "-", "--format", "obj", "--select", "@" + list, "--input-limit", meshSize}, corner, 0, "| Copied"},
        {{"--mesh", "-", "--format", "obj", "--select", "@" + list, "--input-limit", less},
         corner,
         1,
         "standard input: cannot be read: it holds more than " + less + " bytes"},
        {{"--mesh", corner, "--select", "0-3", "--input-limit", size},
         "/dev/null",
         1,
         "--input-limit: there is no standard input (--mesh -) or @FILE list to bound"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.said);
        std::vector<std::string> arguments = {"run", "GetLength"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        const Outcome run = host(arguments, row.input);
        EXPECT_EQ(run.status, row.status) << run.err;
        EXPECT_NE((row.status == 0 ? run.out : run.err).find(row.said), std::string::npos) << run.out << run.err;
    }
    const Outcome info = host({"info", corner, "--input-limit", size});
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.err, "quorbel-host: --input-limit: there is no standard input (-) to bound\n");
}

// Each piece of text from outside in a message is cut to 200 characters at most, with
// its size, so that no message is longer than a few lines of a terminal whatever was
// given: 300 bytes of each kind.
TEST_F(QuorbelHost, MessagesCutLongTextShortWithItsSize) {
    const std::string corner = example("corner.obj");
    const std::string x(300, 'x');
    const std::string cut = std::string(199, 'x') + "\xE2\x80\xA6";
    const std::string list = written("list.txt", "0,1\n" + x);
    const std::string word = written("word.obj", "v 1 2 " + x + "\n");
    const std::string longName = file("").string() + x + ".obj";
    const struct {
        std::vector<std::string> arguments;
        std::string said;
    } rows[] = {
        {{"run", "GetLength", "--mesh", corner, "--select", "0," + x},
         "--select: \"" + cut + "\" (300 bytes) is not an index from 0"},
        {{"run", "GetLength", "--mesh", corner, "--select", "@" + list},
         "--select: \"" + cut + "\" (300 bytes) is not an index from 0"},
        {{"run", "GetAngle", "--mesh", corner, "--select-edges", "0-1," + x},
         "--select-edges: \"" + cut + "\" (300 bytes) is not an edge A-B"},
        {{"info", word}, word + ":1: '" + cut + "' (300 bytes) is not a number"},
        {{"run", "SetQuorbel", "--mesh", corner, "--select", "0,1", "--panel", "set:Length=" + x},
         ": \"" + cut + "\" (300 bytes) is not a number"},
        {{"run", "SetQuorbel", "--mesh", corner, "--select", "0,1", "--panel", "set:" + x + "=1"},
         "SetQuorbel's panel has no control \"" + cut + "\" (300 bytes) (its controls: "},
        {{"run", x, "--mesh", corner}, "unknown command \"" + cut + "\" (300 bytes) (the module has "},
        {{x}, "unknown verb \"" + cut + "\" (300 bytes) ("},
        {{"info", longName}, "… (" + std::to_string(longName.size()) + " bytes): cannot be read: File name too long"},
        {{"run", "GetLength", "--mesh", corner, "--select-set", x},
         "has no selection set \"" + cut + "\" (300 bytes) (it has none)"},
        {{"run", "GetLength", "--mesh", corner, "--build", x}, "--build: \"" + cut + "\" (300 bytes) is not a build"},
        {{"info", corner, "--format", x}, "--format: " + cut + " (300 bytes) not in {obj,lwo}"},
        {{"run", "GetLength", "--mesh", corner, x}, "The following argument was not expected: " + cut + " (300 bytes)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.said);
        const Outcome run = host(row.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(row.said), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(x), std::string::npos) << run.err;
    }
}

// Messages show what the user gave as it was given: in its order, and with every byte
// that would break or hide the line escaped.
TEST_F(QuorbelHost, MessagesShowArgumentsInOrderAndEscaped) {
    const std::string corner = example("corner.obj");
    // A control byte is shown as \x and two capital hex digits: a tab as \x09, an escape as \x1B.
    // When adding a row, mind that a C++ \x escape swallows all the hex digits behind it:
    // "\x01gth" works because g is none, while "\x01ead" would be one number.
    const struct {
        std::vector<std::string> arguments;
        std::string names;
    } rows[] = {
        {{"run", "GetLength", "--mesh", corner, "a", "b", "c"}, "The following arguments were not expected: a b c"},
        {{"run", "GetLength", "--mesh", corner, "--select", "0", "b", "a", "b"},
         "The following arguments were not expected: b a b"},
        {{"run", "GetLength", "--mesh", corner, "x\ty"}, "The following argument was not expected: x\\x09y"},
        {{"run", "SetQuorbel", "--mesh", example("pairs.obj"), "--select", "0,1", "--panel", "set:Len\x01gth=1"},
         "SetQuorbel's panel has no control \"Len\\x01gth\""},
        {{"run", "SetQuorbel", "--mesh", example("pairs.obj"), "--select", "0,1", "--panel", "set:Length=\x1b[2J"},
         "\"\\x1B[2J\" is not"},
        {{"run", "GetLength", "--mesh", file("a\nb\x1b.obj").string()}, "a\\x0Ab\\x1B.obj: cannot be read"},
        {{"run", "GetLength", "--mesh", corner, "--select", "0,\r1"}, "--select: \"\\x0D1\" is not an index from 0"},
        {{"run", "Get\nLength", "--mesh", corner}, "unknown command \"Get\\x0ALength\""},
        {{"info", file("m\n.obj").string()}, "m\\x0A.obj: cannot be read"},
        {{"list", "--module", file("M\n.p").string()}, "M\\x0A.p: cannot be opened"},
        {{"fr\nob"}, "unknown verb \"fr\\x0Aob\""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.names);
        const Outcome run = host(row.arguments);
        EXPECT_EQ(run.status, 1);
        // One newline in the whole of standard error. In the rows with a newline inside an
        // argument, this is what would catch one printed as it came.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(row.names), std::string::npos) << run.err;
    }
}

// 0 when the command did its work; 5 when it refused or was cancelled, and nothing changed.
TEST_F(QuorbelHost, ExitStatusTellsDoneFromRefusedAndCancelled) {
    // A pair too far apart to measure: the button copies the length asked for, and the
    // edit is then discarded.
    const std::string far = written("far.obj", "v -1e308 0 0\nv 1e308 0 0\n");
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char *outcome;
    } rows[] = {
        {{"SetRightAngle", "--mesh", example("corner.obj"), "--select", "0,1,2"}, 0, "done"},
        {{"GetLength", "--mesh", example("corner.obj"), "--select", "0,1"}, 0, "done"},
        {{"GetLength", "--mesh", example("corner.obj"), "--select", "0"}, 5, "refused"},
        {{"GetAngle", "--mesh", example("corner.obj"), "--select", "0,1,2", "--mode", "polygons"}, 5, "refused"},
        {{"SetQuorbel", "--mesh", example("pairs.obj"), "--select", "0,1", "--panel", "set:Length=nan"}, 5, "refused"},
        {{"SetRightAngle", "--mesh", example("corner.obj"), "--select", "0,1"}, 5, "refused"},
        {{"SetQuorbel", "--mesh", example("pairs.obj"), "--select", "0,1", "--panel", "cancel"}, 5, "cancelled"},
        {{"SetRightAngle", "--mesh", example("corner.obj"), "--select", "0,1,2", "--panel", "key:3;cancel"},
         5,
         "cancelled"},
        {{"SetQuorbel", "--mesh", far, "--select", "0,1", "--panel", "press:ToClipBoard"}, 5, "refused"},
    };
    for (const auto &row : rows) {
        std::vector<std::string> arguments = {"run"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        SCOPED_TRACE(row.arguments[0] + " " + row.outcome);
        const fs::path out = file("out") += fs::path(row.arguments[2]).extension();
        std::vector<std::string> written = arguments;
        written.insert(written.end(), {"--output", out.string(), "--svg", file("out.svg").string(),
                                       "--json=" + file("out.json").string()});
        std::ofstream(out) << "previous\n";
        fs::remove(file("out.svg"));
        fs::remove(file("out.json"));
        const Outcome text = host(written);
        EXPECT_EQ(text.status, row.status) << text.out << text.err;
        EXPECT_EQ(fs::exists(file("out.svg")), row.status == 0);
        EXPECT_EQ(fs::exists(file("out.json")), row.status == 0);
        if (row.status != 0) {
            // Not even a copy of the mesh: a run that changed nothing writes nothing.
            EXPECT_EQ(slurp(out), "previous\n") << "a refused or cancelled run wrote --output";
            EXPECT_NE(text.err.find(": no file written\n"), std::string::npos) << text.err;
            // Its report is on standard output, as for any run.
            EXPECT_NE(text.out.find("nothing changed: "), std::string::npos) << text.out;
        }
        arguments.push_back("--json");
        const Outcome json = host(arguments);
        EXPECT_EQ(json.status, row.status);
        EXPECT_NE(json.out.find(std::string(R"("outcome":")") + row.outcome + "\""), std::string::npos) << json.out;
    }
}

// The last line says what the run came to: what was measured, in the file's numbers and
// the delivered order, or the points whose position changed, or that nothing did.
TEST_F(QuorbelHost, TheLastLineSaysWhatWasMeasuredOrMoved) {
    // flatN- brings the 4th and later points into the plane of the corner at the 2nd: the
    // 4th is in it already and is handed back its own position.
    const std::string flat = written("flat.obj", "v 2 0 0\nv 0 0 0\nv 0 2 0\nv 0.5 0.5 0\nv 1 1 1\nv 0.2 0.3 0\n");
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char *last;
    } rows[] = {
        {{"GetLength", "--mesh", example("skelegon.lwo"), "--select-polygons", "0"},
         0,
         "measured 2 m: the perimeter of polygon 0, a skelegon, there and back"},
        {{"GetLength", "--mesh", example("corner.obj"), "--select-polygons", "0"},
         0,
         "measured 8.50505 m: the perimeter of polygon 0"},
        {{"GetLength", "--mesh", example("curve.lwo"), "--select-polygons", "0", "--arg", "20"},
         0,
         "measured 5.24996 m: the length of polygon 0, a curve"},
        // A legacy build's scan delivers the points in index order.
        {{"GetLength", "--mesh", example("corner.obj"), "--select", "2,0,1", "--build", "997"},
         0,
         "measured 3.89737 m: the path through points 0, 1 and 2"},
        {{"GetLength", "--mesh", flat, "--select", "all"},
         0,
         "measured 8.26534 m: the path through points 0, 1, 2, 3, 4 and 5"},
        {{"GetLength", "--mesh", example("hermite.obj"), "--select", "all"},
         0,
         "measured 10.0951 m: the path through 8 points"},
        {{"GetLength", "--mesh", example("corner.obj"), "--select-edges", "0-1"},
         0,
         "measured 2 m: the sum of edge 0-1"},
        {{"GetAngle", "--mesh", example("corner.obj"), "--select", "2,1,0"},
         0,
         "measured 108.435 degrees: the angle at point 1, between points 2 and 0"},
        {{"SetRightAngle", "--mesh", flat, "--select", "all", "--panel", "key:6"},
         0,
         "1 point moved; 2 points were moved to where they already were"},
        {{"SetRightAngle", "--mesh", flat, "--select", "0,1,2,3", "--panel", "key:6"},
         0,
         "0 points moved; 1 point was moved to where it already was"},
        {{"SetRightAngle", "--mesh", example("corner.obj"), "--select", "0,1"},
         5,
         "nothing changed: the command refused"},
        {{"SetQuorbel", "--mesh", example("pairs.obj"), "--select", "0,1", "--panel", "cancel"},
         5,
         "nothing changed: the panel was cancelled"},
    };
    for (const auto &row : rows) {
        std::vector<std::string> arguments = {"run"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        SCOPED_TRACE(row.last);
        const Outcome run = host(arguments);
        EXPECT_EQ(run.status, row.status) << run.err;
        const std::vector<std::string> said = lines(run.out);
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.back(), row.last);
        EXPECT_EQ(run.out.find("discarded"), std::string::npos) << run.out;
    }
}

// The JSON keeps every move, and says which put its point somewhere new.
TEST_F(QuorbelHost, JsonKeepsEveryMoveAndSaysWhichChangedItsPoint) {
    const std::string flat = written("flat.obj", "v 2 0 0\nv 0 0 0\nv 0 2 0\nv 0.5 0.5 0\nv 1 1 1\n");
    const Outcome run = host({"run", "SetRightAngle", "--mesh", flat, "--select", "all", "--panel", "key:6", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(R"("moves":[{"point":3,"from":[0.5,0.5,0],"to":[0.5,0.5,0],"changed":false},)"
                           R"({"point":4,"from":[1,1,1],"to":[1,1,0],"changed":true}],)"),
              std::string::npos)
        << run.out;
    // The written mesh differs where a move changed a point, and nowhere else.
    const Outcome mesh =
        host({"run", "SetRightAngle", "--mesh", flat, "--select", "all", "--panel", "key:6", "--output", "-"});
    ASSERT_EQ(mesh.status, 0) << mesh.err;
    EXPECT_EQ(mesh.out, "v 2 0 0\nv 0 0 0\nv 0 2 0\nv 0.5 0.5 0\nv 1 1 0\n");
}

// A command that refuses without a word in the host gets one note of the tool's own, on
// standard error and in the JSON's note; its messages stay its own. A refusal with a
// message of the command's gets none.
TEST_F(QuorbelHost, ASilentRefusalGetsOneNoteSayingWhatTheCommandNeeds) {
    const struct {
        std::vector<std::string> arguments;
        const char *note;  // null: none
    } rows[] = {
        {{"GetAngle", "--mesh", example("corner.obj"), "--select", "0,1"},
         "GetAngle needs 3 points or 2 edges; 2 points were selected"},
        {{"GetAngle", "--mesh", example("corner.obj"), "--select-edges", "0-1"},
         "GetAngle needs 3 points or 2 edges; 1 edge was selected"},
        {{"MovPntCrvInterpPos", "--mesh", example("hermite.obj"), "--select", "0,1,2,3"},
         "MovPntCrvInterpPos needs 5 points or more; 4 points were selected"},
        {{"GetLength", "--mesh", example("corner.obj"), "--select", "0"}, nullptr},
        {{"GetAngle", "--mesh", example("corner.obj"), "--select", "0,1,2", "--mode", "polygons"}, nullptr},
    };
    for (const auto &row : rows) {
        std::vector<std::string> arguments = {"run"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        SCOPED_TRACE(row.arguments[0] + " " + row.arguments[3] + " " + row.arguments[4]);
        const Outcome text = host(arguments);
        EXPECT_EQ(text.status, 5);
        if (row.note != nullptr) {
            EXPECT_EQ(text.err, std::string("quorbel-host: note: ") + row.note + "\n");
        } else {
            EXPECT_EQ(text.err.find("note"), std::string::npos) << text.err;
        }
        arguments.emplace_back("--json");
        const Outcome json = host(arguments);
        EXPECT_EQ(json.status, 5);
        const std::string note = row.note != nullptr ? std::string("\"") + row.note + "\"" : "null";
        EXPECT_NE(json.out.find(R"("note":)" + note + "}"), std::string::npos) << json.out;
        EXPECT_EQ(json.out.find(R"("messages":[])") != std::string::npos, row.note != nullptr) << json.out;
    }
}

// An option that would be passed over, empty or with nothing to act on, is an error.
TEST_F(QuorbelHost, EveryEmptyOrIneffectiveOptionIsAnErrorNamingIt) {
    const std::string corner = example("corner.obj");
    // The first rows give an option an empty value, the later ones an option that lacks what it
    // acts on: --convert without a mesh file to write, --view without a picture, and --command
    // outside a worker. `names` is the beginning of the message and not just a part of it.
    const struct {
        std::vector<std::string> arguments;
        std::string names;
    } rows[] = {
        {{"run", "GetLength", "--mesh", corner, "--select", "0,1", "--output", ""}, "--output: is empty"},
        {{"run", "GetLength", "--mesh", corner, "--select", "0,1", "--svg", ""}, "--svg: is empty"},
        {{"run", "GetLength", "--mesh", corner, "--select", "0,1", "--layer", ""}, "--layer: is empty"},
        {{"run", "GetLength", "--mesh", corner, "--select", "0,1", "--module", ""}, "--module: is empty"},
        {{"run", "GetLength", "--mesh", corner, "--select", "0,1", "--json="}, "--json: is empty"},
        {{"run", "GetLength", "--mesh", corner, "--select", "0,1", "--panel", ""}, "--panel: is empty"},
        {{"run", "GetLength", "--mesh", "", "--select", "0,1"}, "--mesh: is empty"},
        {{"panel", "GetLength", "--module", ""}, "--module: is empty"},
        {{"demo", "--out", ""}, "--out: is empty"},
        {{"run", "GetLength", "--mesh", corner, "--select", "0,1", "--convert"},
         "--convert: there is no --output to write in the other format"},
        {{"run", "GetLength", "--mesh", corner, "--select", "0,1", "--convert", "--output", "-"},
         "--convert: --output - writes the mesh in its own format"},
        {{"run", "GetLength", "--mesh", corner, "--select", "0,1", "--view", "xy"},
         "--view: there is no --svg to draw"},
        {{"validate", "--command", "GetLength"}, "--command: only validate --worker takes it"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.names);
        const Outcome run = host(row.arguments);
        EXPECT_EQ(run.status, 1) << run.out;
        // The match has to be at position 0, so the message opens with the option's name right
        // behind the tool's prefix.
        EXPECT_EQ(run.err.rfind("quorbel-host: " + row.names, 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// The same run is typed in three ways: values after a space, values after an equals sign, and the
// options first with the command's name behind a double dash. Equal reports show that they mean
// the same; the spaced run is asserted beforehand as the reference.
TEST_F(QuorbelHost, OptionsTakeEqualsValuesAndADoubleDash) {
    const Outcome spaced = host({"run", "GetLength", "--mesh", example("corner.obj"), "--select", "0,1"});
    ASSERT_EQ(spaced.status, 0) << spaced.err;
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"run", "GetLength", "--mesh=" + example("corner.obj"), "--select=0,1"},
          {"run", "--mesh=" + example("corner.obj"), "--select=0,1", "--", "GetLength"}}) {
        const Outcome run = host(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, spaced.out);
    }
}

// A mistyped verb or option is told with the one meant, when one is close; a word close
// to none gets no guess.
TEST_F(QuorbelHost, AMistypedVerbOrOptionGetsAHint) {
    const std::string corner = example("corner.obj");
    const struct {
        std::vector<std::string> arguments;
        const char *message;  // the whole line
    } rows[] = {
        {{"lsit"}, "unknown verb \"lsit\" (list, info, panel, run, demo or validate); did you mean \"list\"?"},
        {{"valdate"},
         "unknown verb \"valdate\" (list, info, panel, run, demo or validate); did you mean \"validate\"?"},
        {{"frob"}, "unknown verb \"frob\" (list, info, panel, run, demo or validate)"},
        {{"help", "rnu"}, "unknown verb \"rnu\" (list, info, panel, run, demo or validate); did you mean \"run\"?"},
        {{"run", "SetQuorbel", "--mesh", corner, "--pannel", "cancel"},
         "The following arguments were not expected: --pannel cancel; did you mean --panel?"},
        {{"run", "GetLength", "--mesh", corner, "--selct=0,1"},
         "The following argument was not expected: --selct=0,1; did you mean --select?"},
        {{"list", "--modul", "M.p"}, "The following arguments were not expected: --modul M.p; did you mean --module?"},
        // The hint is among the verb's own options: info has no --panel.
        {{"info", corner, "--pannel"}, "The following argument was not expected: --pannel"},
        {{"run", "GetLength", "--mesh", corner, "--frobnicate"},
         "The following argument was not expected: --frobnicate"},
        // Before any verb, the tool's own options; a short one it lacks means the one
        // long option of that initial.
        {{"--verison"}, "unknown option --verison; did you mean --version?"},
        {{"--hlep"}, "unknown option --hlep; did you mean --help?"},
        {{"-V"}, "unknown option -V; did you mean --version?"},
        {{"-x"},
         "unknown option -x; give a verb: list, info, panel, run, demo or validate (quorbel-host --help tells more)"},
        {{"run", "GetLength", "--mesh", corner, "-m", "points"},
         "The following arguments were not expected: -m points"},
        // Case is no difference to a hint, and help is a verb to it too.
        {{"Run"}, "unknown verb \"Run\" (list, info, panel, run, demo or validate); did you mean \"run\"?"},
        {{"hepl"}, "unknown verb \"hepl\" (list, info, panel, run, demo or validate); did you mean \"help\"?"},
        {{"run", "setquorbel", "--mesh", corner},
         "unknown command \"setquorbel\" (the module has SetQuorbel, SetRightAngle, SetVecByEllipseAngle, "
         "SetDivAngle, GetLength, GetAngle, MovPntCrvInterpPos); did you mean SetQuorbel?"},
        {{"run", "SetQuorbl", "--mesh", corner},
         "unknown command \"SetQuorbl\" (the module has SetQuorbel, SetRightAngle, SetVecByEllipseAngle, "
         "SetDivAngle, GetLength, GetAngle, MovPntCrvInterpPos); did you mean SetQuorbel?"},
        {{"panel", "getangel"},
         "unknown command \"getangel\" (the module has SetQuorbel, SetRightAngle, SetVecByEllipseAngle, "
         "SetDivAngle, GetLength, GetAngle, MovPntCrvInterpPos); did you mean GetAngle?"},
        {{"run", "Frob", "--mesh", corner},
         "unknown command \"Frob\" (the module has SetQuorbel, SetRightAngle, SetVecByEllipseAngle, "
         "SetDivAngle, GetLength, GetAngle, MovPntCrvInterpPos)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.message);
        const Outcome run = host(row.arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("quorbel-host: ") + row.message + "\n");
        EXPECT_EQ(run.out, "");
    }
}

// --json FILE with a space names FILE when it ends in .json; --json alone still writes
// standard output, also before a verb's mesh or command.
TEST_F(QuorbelHost, JsonTakesItsFileAfterASpace) {
    const std::string corner = example("corner.obj");
    const std::string target = file("out.json").string();
    const Outcome equals = host({"info", corner, "--json=" + target});
    ASSERT_EQ(equals.status, 0) << equals.err;
    const std::string expected = slurp(target);
    // Removed so that the runs below have to create the file themselves. Otherwise the text left
    // by this run would pass for theirs.
    fs::remove(target);
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"info", corner, "--json", target}, {"info", "--json", target, corner}}) {
        const Outcome spaced = host(arguments);
        EXPECT_EQ(spaced.status, 0) << spaced.err;
        EXPECT_EQ(spaced.out, "");
        EXPECT_EQ(slurp(target), expected);
        fs::remove(target);
    }
    // "corner.obj" does not end in .json, so it is taken as the mesh, and --json keeps its meaning
    // of standard output. The text there has to equal what went into the file before.
    const Outcome before = host({"info", "--json", corner});
    EXPECT_EQ(before.status, 0) << before.err;
    EXPECT_EQ(before.out, expected);
    const Outcome run = host({"run", "GetLength", "--mesh", corner, "--select", "0,1", "--json", target});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(slurp(target).find("\"GetLength\""), std::string::npos);
    // After "--", a word is the verb's, whatever its name.
    const Outcome ended = host({"info", "--json", "--", "x.json"});
    // The error names x.json because it was looked for as the mesh. Had it been taken as the
    // target of --json, the complaint would have been about a missing mesh.
    EXPECT_EQ(ended.status, 1);
    EXPECT_NE(ended.err.find("x.json"), std::string::npos) << ended.err;
}

// A target that cannot be written is refused before the verb does its work: nothing
// is printed but the one error.
TEST_F(QuorbelHost, AnUnwritableReportIsRefusedBeforeTheWork) {
    const std::string corner = example("corner.obj");
    // /dev/null can be opened and swallows what is written, so writing to it would seem to work.
    // The tool refuses it for being a device, and the rows ask this of the five verbs that write a
    // report and of --svg too.
    for (const std::vector<std::string> &arguments : {
             std::vector<std::string>{"list", "--json=/dev/null"},
             {"info", corner, "--json=/dev/null"},
             {"panel", "SetQuorbel", "--json=/dev/null"},
             {"run", "GetLength", "--mesh", corner, "--select", "0,1", "--json=/dev/null"},
             {"run", "GetLength", "--mesh", corner, "--select", "0,1", "--svg", "/dev/null"},
             {"validate", "--runs", "1", "--only", "^GetAngle$", "--quiet", "--json=/dev/null"},
         }) {
        SCOPED_TRACE(arguments[0]);
        const Outcome run = host(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        // The 34 is the length of the text searched for, its newline included. The position
        // therefore says that standard error ends with it, while the path before it stays open.
        EXPECT_EQ(run.err.find("cannot be written: it is a device\n"), run.err.size() - 34) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// Errors of tools run side by side into one stream stay whole lines: each is one write.
TEST_F(QuorbelHost, ErrorsOfToolsSideBySideStayWholeLines) {
    const std::string corner = example("corner.obj");
    // Starts sixteen tools in the background and waits for them. `wait` without operands returns 0
    // whatever the tools returned, so the assertion on the script's status below holds although
    // each of them ends with an error.
    std::string script = "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do " + shellQuoted(QUORBEL_HOST_PATH) +
                         " run GetLength --mesh " + shellQuoted(corner) + " --select 0-9 & done; wait";
    const std::string err = file("err").string();
    // The parentheses make one subshell whose standard error is opened once and inherited by the
    // tools. They share a single file position, so their writes follow one another and do not
    // overwrite each other.
    ASSERT_EQ(std::system(("(" + script + ") 2>" + shellQuoted(err)).c_str()), 0);
    std::istringstream lines(slurp(err));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
        // A message sent in several writes could be cut by another tool's, and such a line would
        // not equal this text. The count afterwards makes sure that no message was lost.
        EXPECT_EQ(line, "quorbel-host: --select: point index 9 is out of range (" + corner + " has 4 points)");
    }
    EXPECT_EQ(count, 16);
}

TEST_F(QuorbelHost, EveryVerbHasItsHelpAndTheToolItsVersion) {
    // The syntax of lists and panel actions is told where a verb takes them.
    const struct {
        std::string verb;
        bool panelSyntax;
        const char *option;  // one of its own options
        const char *other;   // another verb's, which its help leaves out
    } verbs[] = {
        {"list", false, "--module", "--select-set"}, {"info", false, "--input-limit", "--timings"},
        {"panel", true, "--module", "--runs"},       {"run", true, "--select-edges", "--runs"},
        {"demo", false, "--examples", "--seed"},     {"validate", false, "--timeout", "--timings"},
    };
    for (const auto &row : verbs) {
        const std::string verb = row.verb;
        std::vector<std::string> asked;
        for (const std::vector<std::string> &arguments :
             {std::vector<std::string>{verb, "--help"}, {verb, "-h"}, {"help", verb}}) {
            SCOPED_TRACE(arguments[0] + " " + arguments[1]);
            const Outcome help = host(arguments);
            EXPECT_EQ(help.status, 0) << help.err;
            EXPECT_NE(help.out.find("Usage: quorbel-host " + verb), std::string::npos) << help.out;
            EXPECT_NE(help.out.find("exit status:\n  0  done"), std::string::npos) << help.out;
            EXPECT_EQ(help.out.find("#N counted from 0") != std::string::npos, row.panelSyntax) << help.out;
            EXPECT_NE(help.out.find(std::string(row.option) + " "), std::string::npos) << help.out;
            EXPECT_EQ(help.out.find(std::string(row.other) + " "), std::string::npos) << help.out;
            asked.push_back(help.out);
        }
        EXPECT_EQ(asked[2], asked[0]);
        // Asked of a verb, the version is the tool's, not a complaint about its arguments.
        const Outcome version = host({verb, "--version"});
        EXPECT_EQ(version.status, 0) << version.err;
        EXPECT_TRUE(version.out.starts_with("quorbel-host ")) << version.out;
    }
    // help tells what it does itself, as a verb would.
    const Outcome helpHelp = host({"help", "help"});
    EXPECT_EQ(helpHelp.status, 0) << helpHelp.err;
    EXPECT_NE(helpHelp.out.find("Usage: quorbel-host help"), std::string::npos) << helpHelp.out;
    const Outcome all = host({"help"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_NE(all.out.find("#N counted from 0"), std::string::npos) << all.out;
    for (const char *verb : {"list", "info", "panel", "run", "demo", "validate", "help"}) {
        EXPECT_NE(all.out.find(std::string("\n  ") + verb + " "), std::string::npos) << verb << " in\n" << all.out;
    }
    const Outcome version = host({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_TRUE(
        std::regex_match(version.out, std::regex(R"(quorbel-host \d+\.\d+\.\d+\.\d+\nmodule .*Quorbel\.p: )"
                                                 R"(interface version 3; a native build has no file version\n)")))
        << version.out;
}

// "-" is standard input for --mesh and info, standard output for --output, --svg and --json.
TEST_F(QuorbelHost, ADashIsStandardInputOrOutput) {
    const std::string corner = example("corner.obj");
    const Outcome fromFile = host({"run", "GetLength", "--mesh", corner, "--select", "0,1"});
    const Outcome fromInput = host({"run", "GetLength", "--mesh", "-", "--format", "obj", "--select", "0,1"}, corner);
    EXPECT_EQ(fromInput.status, 0) << fromInput.err;
    EXPECT_EQ(fromInput.out, fromFile.out);

    // The edited mesh on standard output, the report on standard error; LWO2 byte for byte.
    const fs::path edited = file("edited.obj");
    ASSERT_EQ(host({"run", "SetRightAngle", "--mesh", corner, "--select", "0,1,2", "--output", edited.string()}).status,
              0);
    const Outcome mesh =
        host({"run", "SetRightAngle", "--mesh", "-", "--format=obj", "--select", "0,1,2", "--output", "-"}, corner);
    EXPECT_EQ(mesh.status, 0) << mesh.err;
    EXPECT_EQ(mesh.out, slurp(edited));
    EXPECT_EQ(mesh.err, "1 point moved\n");
    const Outcome lwo =
        host({"run", "GetLength", "--mesh", "-", "--format", "lwo", "--select-set", "ends", "--output", "-"},
             example("curve.lwo"));
    EXPECT_EQ(lwo.status, 0) << lwo.err;
    EXPECT_EQ(lwo.out, slurp(example("curve.lwo")));

    const Outcome svg = host({"run", "GetLength", "--mesh", corner, "--select", "0,1", "--svg", "-"});
    EXPECT_EQ(svg.status, 0) << svg.err;
    EXPECT_NE(svg.out.find("</svg>"), std::string::npos) << svg.out.substr(0, 200);

    const Outcome info = host({"info", "-", "--format", "lwo", "--json"}, example("curve.lwo"));
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.rfind(R"({"schema":2,"file":"standard input","format":"lwo","points":5,)", 0), 0u) << info.out;

    // --json=FILE writes the JSON there and keeps the text on standard output.
    const fs::path json = file("report.json");
    const Outcome both = host({"run", "GetLength", "--mesh", corner, "--select", "0,1", "--json=" + json.string()});
    EXPECT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(both.out, fromFile.out);
    EXPECT_EQ(slurp(json).rfind(R"({"schema":2,"command":"GetLength")", 0), 0u) << slurp(json);
    EXPECT_NE(slurp(json).find(R"("clipboard":"2","clipboardChange":"command",)"), std::string::npos) << slurp(json);

    const struct {
        std::vector<std::string> arguments;
        std::string names;
    } errors[] = {
        {{"run", "GetLength", "--mesh", "-", "--select", "0"}, "standard input (-) needs --format obj or --format lwo"},
        {{"run", "GetLength", "--mesh", corner, "--svg", "-", "--output", "-"},
         "--svg and --output both name standard"},
        {{"run", "GetLength", "--mesh", corner, "--svg", "-", "--json"}, "--svg and --json both name standard output"},
        {{"run", "GetLength", "--mesh", corner, "--output", "-", "--json"},
         "--output and --json both name standard output (-): give --json=FILE"},
        {{"run", "GetLength", "--mesh", corner, "--format", "lwo"}, "--format"},
        {{"run", "GetLength", "--mesh", corner, "--format", "ply"}, "--format"},
        {{"run", "GetLength", "--mesh", corner, "--select", "0,1", "--json=" + file("no/dir.json").string()},
         "--json: " + file("no/dir.json").string() + ": cannot be written: No such file or directory"},
    };
    for (const auto &row : errors) {
        SCOPED_TRACE(row.names);
        const Outcome run = host(row.arguments, corner);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(row.names), std::string::npos) << run.err;
    }
}

TEST_F(QuorbelHost, PanelShowsEachControlItsItemsValuesAndKeys) {
    const Outcome panel = host({"panel", "SetRightAngle"});
    ASSERT_EQ(panel.status, 0) << panel.err;
    const std::string items =
        R"(      items: 0 "nearCB", 1 "keepCB", 2 "extCA", 3 "extBA", 4 "crosNB", 5 "flatN-", 6 "rotCB")"
        "\n";
    const std::vector<std::string> lines = {
        "SetRightAngle: panel \"SetRightAngle\", 2 controls\n",
        "  #0 \"choice\" (no label): ChoiceControl, initially 0 \"nearCB\"\n",
        items,
        // "1" sets what is set already: found after another key.
        "      key 1: sets it to 0 \"nearCB\"\n",
        "      key 7: sets it to 6 \"rotCB\"\n",
        "  #1 \"rot\": AngleControl, initially 0 degrees\n",
        "      key Tab: activates it\n",
        "  key Enter: closes the panel, accepted\n",
        "  key d: closes the panel, accepted\n",
    };
    for (const std::string &line : lines) {
        EXPECT_NE(panel.out.find(line), std::string::npos) << line << " in\n" << panel.out;
    }
    EXPECT_EQ(panel.out.find("key 8"), std::string::npos) << panel.out;
    const Outcome none = host({"panel", "GetAngle"});
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.out, "GetAngle shows no panel\n");
    const Outcome json = host({"panel", "SetQuorbel", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find(R"({"number":2,"name":"sel","label":"sel","type":"ChoiceControl",)"
                            R"("items":["1 : 2","1:n/2","circle"],"initial":0,)"),
              std::string::npos)
        << json.out;
    EXPECT_EQ(host({"panel", "Nope"}).status, 1);

    // SetQuorbel's "a" switches the choice of length, and the field shows that choice's
    // length: told as such, not as the length of the tool's own mesh.
    const Outcome linked = host({"panel", "SetQuorbel"});
    ASSERT_EQ(linked.status, 0) << linked.err;
    for (const char *line : {"  #0 \"Length\": FloatControl, initially 0.01\n      key Tab: activates it\n",
                             "      key a: sets it to the value of #1 \"choice\"'s new item\n",
                             "      key a: switches it between 1 \"Recent\" and 0 \"1stSet\"\n",
                             "      key s: sets it to 1 \"1:n/2\"\n"}) {
        EXPECT_NE(linked.out.find(line), std::string::npos) << line << " in\n" << linked.out;
    }
}

// A control by its label, its type when it has none, or #N from 0, as items are counted.
TEST_F(QuorbelHost, PanelScriptsNameControlsAndItemsOrAreRefusedListingThem) {
    const std::vector<std::string> corner = {"run",      "SetRightAngle", "--mesh", example("corner.obj"),
                                             "--select", "0,1,2",         "--json"};
    // The reference run, made on the spot by a lambda that is called at once. Key 4 chooses item
    // 3, "extBA", and the three scripts below name the same choice by label and item text, by
    // control number and item number, and by label and item number.
    const Outcome byKey = [&] {
        std::vector<std::string> arguments = corner;
        arguments.insert(arguments.end(), {"--panel", "key:4"});
        return host(arguments);
    }();
    ASSERT_EQ(byKey.status, 0) << byKey.err;
    for (const char *script : {"set:choice=extBA", "set:#0=3", "set:choice=3"}) {
        SCOPED_TRACE(script);
        std::vector<std::string> arguments = corner;
        arguments.insert(arguments.end(), {"--panel", script});
        const Outcome run = host(arguments);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, byKey.out);
    }
    std::vector<std::string> angle = corner;
    // A script's steps are separated by semicolons. This one addresses both controls by number:
    // the choice first, then the angle in the field "rot".
    angle.insert(angle.end(), {"--panel", "set:#0=rotCB;set:#1=30"});
    // rotCB tells the angle it turned by: the "rot" field's, negated.
    const Outcome rotated = host(angle);
    EXPECT_NE(rotated.out.find(R"("messages":[{"service":"info","first":"-30","second":null}])"), std::string::npos)
        << rotated.out;

    // The messages list what there is to choose from, controls or items with their numbers, so
    // most of the sentence is pinned. A button cannot be set and a command without a panel takes
    // no script. --arg is refused where the command would not read it: by SetQuorbel, and by
    // GetLength when points are selected.
    const struct {
        std::vector<std::string> arguments;
        const char *names;
    } errors[] = {
        {{"SetRightAngle", "--panel", "set:mode=1"},
         "--panel: SetRightAngle's panel has no control \"mode\" (its controls: #0 \"choice\", #1 \"rot\")"},
        {{"SetRightAngle", "--panel", "set:#2=1"}, "has no control \"#2\""},
        {{"SetRightAngle", "--panel", "set:choice=7"},
         "--panel: SetRightAngle's control #0 \"choice\" has no item \"7\" (its items: 0 \"nearCB\", 1 \"keepCB\", "
         "2 \"extCA\", 3 \"extBA\", 4 \"crosNB\", 5 \"flatN-\", 6 \"rotCB\")"},
        {{"SetQuorbel", "--panel", "set:1mm=2"}, "control #4 \"1mm\" is a button: press it (press:1mm)"},
        {{"GetLength", "--panel", "key:1"}, "--panel: GetLength shows no panel"},
        {{"SetQuorbel", "--arg", "5"}, "--arg: SetQuorbel reads no argument"},
        {{"GetLength", "--arg", "5"}, "--arg: GetLength reads no argument outside polygons mode"},
    };
    for (const auto &row : errors) {
        SCOPED_TRACE(row.names);
        std::vector<std::string> arguments = {"run",      row.arguments[0], "--mesh", example("corner.obj"),
                                              "--select", "0,1,2"};
        // The row's first word is the command and already stands behind "run", so the words are
        // added from the second one on.
        arguments.insert(arguments.end(), row.arguments.begin() + 1, row.arguments.end());
        const Outcome run = host(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_NE(run.err.find(row.names), std::string::npos) << run.err;
    }
}

// The host hands GetLength any text as its argument, and so does the tool: one the command
// does not read as the whole number typed runs as the command reads it, with a note.
TEST_F(QuorbelHost, PassesAnyArgumentAndNotesWhatGetLengthReadsItAs) {
    // Measures the example's curve as a polygon, since GetLength reads its argument in polygons
    // mode alone. Everything but the argument stays the same from call to call, so a different
    // length can come from nothing else.
    const auto measure = [this](const std::string &argument) {
        return host({"run", "GetLength", "--mesh", example("curve.lwo"), "--select-polygons", "0", "--arg", argument});
    };
    // `sameAs` is the plain number that the argument amounts to. A number at the start counts, so
    // "7x" is 7, "+3" is 3 and " 12" is 12. Without a number of at least 1, as in "abc", "0" and
    // "-4", it is 50. The note appears even when the value read is the one meant, because the text
    // was not the plain number.
    const struct {
        const char *argument;
        const char *note;  // "": none
        const char *sameAs;
    } rows[] = {
        {"20", "", "20"},
        {"7", "", "7"},
        {"7x", "quorbel-host: note: --arg \"7x\": GetLength reads it as 7 samples per span\n", "7"},
        {"+3", "quorbel-host: note: --arg \"+3\": GetLength reads it as 3 samples per span\n", "3"},
        {" 12", "quorbel-host: note: --arg \" 12\": GetLength reads it as 12 samples per span\n", "12"},
        {"abc",
         "quorbel-host: note: --arg \"abc\": GetLength reads no number of 1 or more there and takes 50 samples per "
         "span\n",
         "50"},
        {"0",
         "quorbel-host: note: --arg \"0\": GetLength reads no number of 1 or more there and takes 50 samples per "
         "span\n",
         "50"},
        {"-4",
         "quorbel-host: note: --arg \"-4\": GetLength reads no number of 1 or more there and takes 50 samples "
         "per span\n",
         "50"},
        {"a\x1b",
         "quorbel-host: note: --arg \"a\\x1B\": GetLength reads no number of 1 or more there and takes 50 "
         "samples per span\n",
         "50"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.argument);
        const Outcome run = measure(row.argument);
        const Outcome same = measure(row.sameAs);
        EXPECT_EQ(run.status, 0) << run.err;
        // An empty note asks for an empty standard error, so a plain number must not bring up a
        // remark.
        EXPECT_EQ(run.err, row.note);
        EXPECT_EQ(run.out, same.out);
        EXPECT_NE(run.out.find("| Copied"), std::string::npos) << run.out;
    }
}

// Every verb's JSON read by a reader that is not ours, a path that is no UTF-8 among them.
TEST_F(QuorbelHost, EveryVerbsJsonIsReadByPythonsReader) {
    // The bytes FF and FE do not occur in valid UTF-8, so this file name cannot be put into JSON
    // as it is. File names on Linux are bytes, and the tool has to cope with them.
    const fs::path odd = directory_ / fs::path(std::string("m\xff\xfe") + ".obj");
    fs::copy_file(example("corner.obj"), odd);
    const std::string mesh = written("layers.lwo", layeredFile());
    const struct {
        const char *name;
        std::vector<std::string> arguments;
    } rows[] = {
        {"list", {"list", "--json"}},
        {"info", {"info", mesh, "--json"}},
        {"info, a path that is no UTF-8", {"info", odd.string(), "--json"}},
        {"panel", {"panel", "SetQuorbel", "--json"}},
        {"panel of none", {"panel", "GetAngle", "--json"}},
        {"run", {"run", "SetQuorbel", "--mesh", mesh, "--select", "4,6", "--json"}},
        {"run, a path that is no UTF-8", {"run", "GetLength", "--mesh", odd.string(), "--select", "0,1", "--json"}},
        {"validate", {"validate", "--runs", "1", "--seed", "3", "--only", "^GetAngle$", "--quiet", "--json"}},
    };
    // Reads the JSON, checks its schema, and gives back the file or module it names as bytes.
    const std::string reader =
        "import json, os, sys\n"
        "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "assert d['schema'] == 2, d\n"
        "name = d.get('file') or d.get('module') or ''\n"
        "sys.stdout.buffer.write(os.fsencode(name))\n";
    // The script leaves with a non-zero status when the file is no UTF-8, no JSON or of another
    // schema. It then writes the name it found through os.fsencode, which turns Python's surrogate
    // escapes back into bytes: U+DCFF becomes FF.
    const std::string script = written("read.py", reader);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome run = host(row.arguments);
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string json = written("out.json", run.out);
        const std::string command = "python3 " + shellQuoted(script) + " " + shellQuoted(json) + " >" +
                                    shellQuoted(file("name").string()) + " 2>" + shellQuoted(file("perr").string());
        // Needs python3 on the path. When it fails, its own message from "perr" is shown together
        // with the JSON it was given.
        EXPECT_EQ(std::system(command.c_str()), 0) << slurp(file("perr")) << run.out;
        // For info, word 1 is the mesh's path, and its JSON gives that path under "file", which
        // the script looks up. The bytes that come back have to be those of the odd name.
        if (row.arguments[0] == "info" && row.arguments[1] == odd.string()) {
            EXPECT_EQ(slurp(file("name")), odd.string()) << "the escapes give the path's bytes back";
        }
    }
}

}  // namespace
