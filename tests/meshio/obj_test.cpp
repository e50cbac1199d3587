// OBJ files: every reference form, the errors of bad lines, and only moved points' lines rewritten.
#include <bit>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>

#include "interface/host_api.h"
#include "meshio/mesh_file.h"
#include "tests/meshio/support.h"

namespace quorbel::meshio::test {
namespace {

using PointLists = std::vector<std::vector<int>>;

// The type and flags are checked here by non-fatal expectations, so every test that compares lists
// also checks that two-point polygons from "l" lines carry QB_POLYGON_FACE and no flags. Only the
// point indices are returned, in the order in which the file holds its polygons.
PointLists pointLists(const MeshFile &file) {
    PointLists lists;
    for (const Polygon &polygon : file.polygons()) {
        EXPECT_EQ(polygon.type, QB_POLYGON_FACE);
        EXPECT_EQ(polygon.flags, 0u);
        lists.push_back(polygon.points);
    }
    return lists;
}

// The default name ends in .obj because the ending chooses the format. Calls in one directory with
// the same name reuse one path, so a test that compares two files has to pass two names.
MeshFile readText(const ScratchDir &dir, const std::string &text, const std::string &name = "mesh.obj") {
    writeBytes(dir / name, text);
    return MeshFile::read(dir / name);
}

// Four points, texture coordinates and a normal, for faces to refer to.
constexpr const char *kSquare =
    "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\n";

TEST(ObjRead, EveryReferenceFormNamesItsPoint) {
    struct Case {
        const char *name;
        const char *lines;
        PointLists polygons;
    };
    // OBJ counts points from 1 and the expected lists count from 0. A negative index is added to
    // the number of points so far: with the four of kSquare, "f -4 -3 -1" gives 0, 1, 3. Only the
    // part before the first slash shows in the result, so "4/3/1" is point 3. An "l" line yields
    // each adjoining pair, so "l 1 2 3" becomes {0, 1} and {1, 2}.
    const Case cases[] = {
        {"index", "f 1 2 3 4\n", {{0, 1, 2, 3}}},
        {"index/texture", "f 1/1 2/2 3/3\n", {{0, 1, 2}}},
        {"index//normal", "f 1//1 2//1 4//1\n", {{0, 1, 3}}},
        {"index/texture/normal", "f 4/3/1 3/2/1 2/1/1\n", {{3, 2, 1}}},
        {"negative", "f -4 -3 -1\n", {{0, 1, 3}}},
        {"negative in every part", "f -1/-1/-1 -2/-2/-1 -3/-3/-1\n", {{3, 2, 1}}},
        {"signs, tabs, a comment", "f\t+1  2 \t3   # the first\n", {{0, 1, 2}}},
        {"polyline: one two-point polygon per segment", "l 1 2 3\nl 4/1 -4/2\n", {{0, 1}, {1, 2}, {3, 0}}},
        {"faces and lines in file order", "l 1 2\nf 2 3 4\nl 4 1\n", {{0, 1}, {1, 2, 3}, {3, 0}}},
    };
    const ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pointLists(readText(dir, std::string(kSquare) + c.lines)), c.polygons);
    }
}

// The same text "f -3 -2 -1" must give different points depending on where it stands. After three
// points, -3 is 3 - 3 = 0; after six it is 6 - 3 = 3. In the last face 1, -1 and -4 become 0, 5
// and 2. Resolving the indices only at the end of the file would turn the first face into {3, 4,
// 5}.
TEST(ObjRead, NegativeIndicesCountBackFromTheLastPointSoFar) {
    const ScratchDir dir;
    const MeshFile file = readText(dir,
                                   "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                   "f -3 -2 -1\n"
                                   "v 5 0 0\nv 6 0 0\nv 7 0 0\n"
                                   "f -3 -2 -1\n"
                                   "f 1 -1 -4\n");
    EXPECT_EQ(pointLists(file), (PointLists{{0, 1, 2}, {3, 4, 5}, {0, 5, 2}}));
}

// Numbers after the third coordinate, indentation, tabs and a trailing comment must not change a
// point. The vt, vn and vp lines begin with the same letter but must add none, or the points after
// them would shift.
TEST(ObjRead, PointsComeInFileOrderWhateverFollowsTheirCoordinates) {
    const ScratchDir dir;
    const MeshFile file = readText(dir,
                                   "# points\n"
                                   "v 1 2 3\n"
                                   "v 4 5 6 0.5\n"
                                   "v 7 8 9 0.1 0.2 0.3\n"
                                   "  v\t-1e3 +2.5 .5 # indented\n"
                                   "vt 9 9\nvn 9 9 9\nvp 9\n"
                                   "v 0.1 1e-300 -0\n");
    const std::vector<Position> expected = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {-1000, 2.5, 0.5}, {0.1, 1e-300, -0.0}};
    EXPECT_EQ(file.points(), expected);
    EXPECT_TRUE(file.polygons().empty());
    EXPECT_TRUE(file.selectionSets().empty());
}

TEST(ObjRead, CrlfEndingsReadLikeLf) {
    // The space and the tab before line ends, the blank line and the last line without an ending
    // are the places where a leftover CR could stick to a number or pass for a statement.
    const std::string lf = "v 1 2 3\nv 4 5 6 \nv 7 8 9\t\n\nf 1 2 3\nl 3 1";
    std::string crlf;
    for (char c : lf) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    const ScratchDir dir;
    const MeshFile fromLf = readText(dir, lf, "lf.obj");
    const MeshFile fromCrlf = readText(dir, crlf, "crlf.obj");
    EXPECT_EQ(fromCrlf.points(), fromLf.points());
    EXPECT_EQ(pointLists(fromCrlf), pointLists(fromLf));
    // Comparing the two files alone would also pass if both were read wrongly in the same way, so
    // the result is pinned to literal values too.
    EXPECT_EQ(fromCrlf.points().size(), 3u);
    EXPECT_EQ(pointLists(fromCrlf), (PointLists{{0, 1, 2}, {2, 0}}));
}

TEST(ObjRead, EveryLineEndingReadsLikeLf) {
    const std::string lf = "# c\nv 1 2 3\nv 4 5 6 \nv 7 8 9\t\n\nf 1 2 3\nl 3 1";
    const auto endedBy = [&lf](const std::string &ending) {
        std::string text;
        for (char c : lf) {
            text += c == '\n' ? ending : std::string(1, c);
        }
        return text;
    };
    // In the mixed row, "\t\r\r\n" is a lone CR followed by a CRLF: two line ends, matching the
    // end of the third point's line and the blank line in the LF text.
    const struct {
        const char *name;
        std::string text;
    } rows[] = {
        // Old Mac files: a comment first would hide all else in one long line.
        {"CR only", endedBy("\r")},
        {"CR only, ending in one", endedBy("\r") + "\r"},
        {"CR, LF and CRLF mixed", "# c\rv 1 2 3\r\nv 4 5 6 \nv 7 8 9\t\r\r\nf 1 2 3\nl 3 1"},
    };
    const ScratchDir dir;
    const MeshFile fromLf = readText(dir, lf, "lf.obj");
    // This stops the test if the reference itself was not read, since otherwise rows that read as
    // nothing would match it.
    ASSERT_EQ(fromLf.points().size(), 3u);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const MeshFile file = readText(dir, row.text);
        EXPECT_EQ(file.points(), fromLf.points());
        EXPECT_EQ(pointLists(file), pointLists(fromLf));
    }
}

TEST(ObjRead, AMalformedLineIsAnErrorNamingFileAndLine) {
    // The line number counts from 1, and "what" needs to be only a part of the message.
    struct Case {
        std::string text;
        int line;
        const char *what;
    };
    const std::string t = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const Case cases[] = {
        {"v 1 2\n", 1, "a point needs three coordinates, this one has 2"},
        {"v 0 0 0\nv 1 x 2\n", 2, "'x' is not a number"},
        {"v 1 2 3abc\n", 1, "'3abc' is not a number"},
        {"v 3.1+e2 0 0\n", 1, "'3.1+e2' is not a number"},
        {"v 1 2 nan\n", 1, "'nan' is not a number"},
        {"v 1 2 3 w\n", 1, "'w' is not a number"},
        {"v 1 2 1e999\n", 1, "'1e999' is out of range"},
        {"# a\r\n\r\nv 1 2\r\n", 3, "three coordinates"},
        {t + "f 0 1 2\n", 4, "point index 0 is not valid"},
        {t + "f 1 2 4\n", 4, "point index 4 is out of range (3 points so far)"},
        {t + "f -4 1 2\n", 4, "point index -4 is out of range"},
        {t + "f 1 2 4\nv 0 0 1\n", 4, "point index 4 is out of range"},
        {t + "f 1 2/x 3\n", 4, "'2/x' is not a point reference"},
        {t + "f 1/ 2 3\n", 4, "'1/' is not a point reference"},
        {t + "f 1// 2 3\n", 4, "'1//' is not a point reference"},
        {t + "f 1/1/1/1 2 3\n", 4, "'1/1/1/1' is not a point reference"},
        {t + "f 1/0 2 3\n", 4, "'1/0' is not a point reference"},
        {t + "f a 2 3\n", 4, "'a' is not a point reference"},
        {t + "f 1 2\n", 4, "a face needs at least three points, this one has 2"},
        {t + "l 1\n", 4, "a line needs at least two points, this one has 1"},
        {t + "l 1 9\n", 4, "point index 9 is out of range"},
        // Quoted bytes are shown, not cut at the NUL.
        {std::string("v 1 x\0y 3\n", 10), 1, "'x\\0y' is not a number"},
        {t + std::string("f 1 2\0\x01\\ 3\n", 11), 4, "'2\\0\\x01\\\\' is not a point reference"},
        {"v 1 2 3\x1B[2J\n", 1, "'3\\x1B[2J' is not a number"},
        // Lines end at a lone CR too, and are counted so.
        {"# a\r\rv 1 2\r", 3, "three coordinates"},
        {"v 0 0 0\rv 1 0 0\r\nv 0 1 0\nf 1 2 4\r", 4, "point index 4 is out of range (3 points so far)"},
    };
    const ScratchDir dir;
    const std::string path = (dir / "bad.obj").string();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        writeBytes(path, c.text);
        try {
            // A normal return falls through to the failure below; an exception of another type is
            // not caught here and fails the test too.
            MeshFile::read(path);
            ADD_FAILURE() << "read without an error";
        } catch (const MeshFileError &error) {
            const std::string what = error.what();
            const std::string where = path + ":" + std::to_string(c.line) + ": ";
            // The message must start with the path and line, such as "bad.obj:4: " after the
            // directory, whereas the reason may stand anywhere in it.
            EXPECT_EQ(what.substr(0, where.size()), where) << what;
            EXPECT_NE(what.find(c.what), std::string::npos) << what;
        }
    }
}

// The two names fail at different stages: a missing file cannot be opened, while on POSIX systems
// a directory can be opened for reading and only the read fails. Both must end in the same kind of
// message.
TEST(ObjRead, AFileThatCannotBeReadSaysWhy) {
    const ScratchDir dir;
    fs::create_directory(dir / "folder.obj");
    for (const std::string name : {"missing.obj", "folder.obj"}) {
        SCOPED_TRACE(name);
        const std::string path = (dir / name).string();
        try {
            MeshFile::read(path);
            ADD_FAILURE() << "read without an error";
        } catch (const MeshFileError &error) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test. The reason after the prefix is left open, and the whole message is printed on
            // failure.
            EXPECT_EQ(std::string(error.what()).rfind(path + ": cannot be read: ", 0), 0u) << error.what();
        }
    }
}

TEST(ObjRead, Utf16IsRefusedRatherThanReadAsNothing) {
    const ScratchDir dir;
    // The eight bytes are a big-endian byte order mark and "v 1" at two bytes a character. An
    // octal escape takes at most three digits, so "\0001" is a NUL followed by the digit 1. The
    // length is given because the text holds NULs.
    writeBytes(dir / "wide.obj", std::string("\xFE\xFF\0v\0 \0001", 8));
    EXPECT_THROW(MeshFile::read(dir / "wide.obj"), MeshFileError);
}

// A file under an .obj name that holds no OBJ statement is some other file: refused,
// saying what it looks like, rather than read as an empty mesh. A file of nothing but
// blank lines and comments, or of statements that add no point, is an empty mesh.
TEST(ObjRead, AFileWithNoObjStatementIsRefusedSayingWhatItLooksLike) {
    // The quoted line is the first that is neither blank nor a comment, so "solid cube" is named
    // rather than "# a comment", and a byte order mark is left out of the quote. The PNG needle
    // ends in a quotation mark because the quoted line must stop at the CR LF after those letters.
    const struct {
        std::string text;
        const char *refusal;  // null: read
    } cases[] = {
        {"hello world\n",
         "not an OBJ file: no line of it is an OBJ statement (v, f, l, g, ...); its first is "
         "\"hello world\""},
        {"# a comment\n\nsolid cube\nfacet normal 0 0 1\n", "its first is \"solid cube\""},
        {std::string("\x89PNG\r\n\x1A\n\0\0", 10), "PNG\""},
        {"\xEF\xBB\xBFhello\n", "its first is \"hello\""},
        {std::string("FORM\0\0\0\x04LWO2", 12), "not an OBJ file: it starts as an LWO2 file does (FORM....LWO2)"},
        {"", nullptr},
        {"# nothing yet\n\n", nullptr},
        {"o empty\ng group\nmtllib a.mtl\n", nullptr},
        // Other lines beside a point are passed over, as any writer's extensions are.
        {"hello world\nv 0 0 0\n", nullptr},
    };
    const ScratchDir dir;
    const std::string path = (dir / "mesh.obj").string();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        writeBytes(path, c.text);
        if (c.refusal == nullptr) {
            EXPECT_NO_THROW(MeshFile::read(path));
            continue;
        }
        try {
            MeshFile::read(path);
            ADD_FAILURE() << "read without an error";
        } catch (const MeshFileError &error) {
            const std::string what = error.what();
            EXPECT_EQ(what.rfind(path + ": not an OBJ file: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.refusal), std::string::npos) << what;
        }
    }
}

TEST(MeshFileName, TheEndingNamesTheFormatInAnyCase) {
    EXPECT_EQ(formatOf("a/b.obj"), Format::Obj);
    EXPECT_EQ(formatOf("B.OBJ"), Format::Obj);
    EXPECT_EQ(formatOf("c.Lwo"), Format::Lwo2);
    // Only the part after the last dot counts, and it must match in full: "obj" has no dot,
    // "mesh.obj.bak" ends in bak, and "mesh.lw" is merely the beginning of a known ending.
    for (const char *name : {"mesh.stl", "mesh", "obj", "mesh.obj.bak", "mesh.lw"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(formatOf(name), MeshFileError);
    }
    const ScratchDir dir;
    EXPECT_THROW(MeshFile().write(dir / "mesh.stl"), MeshFileError);
    // The name has to be refused before anything is created, so not even an empty file may remain.
    EXPECT_TRUE(listing(dir.path()).empty());
}

TEST(ObjWrite, AnUnmovedFileComesBackByteForByte) {
    // Several spellings here could not survive being printed again from a double, such as
    // "1.000000", "+7", "1e2" and a coordinate with more digits than a double holds. The text also
    // mixes CRLF, LF and CR, and has statements that give neither points nor polygons, so the
    // writer must reproduce the bytes it read.
    const std::string text =
        "\xEF\xBB\xBF# exported\r\n"
        "mtllib  box.mtl\r\n"
        "o Box\n"
        "g side\t\n"
        "v 1.000000 2.0 3.0000000000000000001   \r\n"
        "v\t-0.5\t+7\t1e2 1.0 # w\n"
        "v 0 0 0 0.5 0.25 0.125\n"
        "\n"
        "vt 0.5 0.5\r\n"
        "vn 0 0 1\n"
        "# old Mac\rvp 0.5\r"
        "usemtl red\n"
        "s off\n"
        "p 1 2\n"
        "f 1/1/1 2/1/1 3/1/1\n"
        "l 1 3\n"
        "# no newline at the end";
    const ScratchDir dir;
    writeBytes(dir / "in.obj", text);
    const MeshFile file = MeshFile::read(dir / "in.obj");
    // Shows that the file was really parsed, as a plain copy of the bytes would pass the
    // comparison below.
    ASSERT_EQ(file.points().size(), 3u);
    file.write(dir / "out.obj");
    EXPECT_EQ(readBytes(dir / "out.obj"), text);
}

TEST(ObjWrite, AMovedPointRewritesOnlyItsVLine) {
    struct Case {
        const char *name;
        std::string before;
        int point;
        Position position;
        std::string after;
    };
    // The replaced stretch runs from the start of the line, after any byte order mark, to the end
    // of z; everything from there on is kept. So "  v\t1\t2\t3  \n" moved to 7, 8, 9 becomes "v 7
    // 8 9  \n": the indentation and tabs go, the two trailing spaces stay. Points are given by
    // zero-based index, not by line number.
    const Case cases[] = {
        {"the middle one of three",
         "# c\nv 1 2 3\nv 4 5 6\nv 7 8 9\nf 1 2 3\n",
         1,
         {0.5, -2, 0.25},
         "# c\nv 1 2 3\nv 0.5 -2 0.25\nv 7 8 9\nf 1 2 3\n"},
        {"CRLF ending kept", "v 1 2 3\r\nv 4 5 6\r\n", 0, {8, 9, 10}, "v 8 9 10\r\nv 4 5 6\r\n"},
        {"w kept", "v 1 2 3 0.5\nv 4 5 6\n", 0, {7, 7, 7}, "v 7 7 7 0.5\nv 4 5 6\n"},
        {"colours and comment kept",
         "v 1 2 3  0.1 0.2 0.3 # red\r\n",
         0,
         {-1, 0, 1},
         "v -1 0 1  0.1 0.2 0.3 # red\r\n"},
        {"last line without an ending", "v 1 2 3\nv 4 5 6", 1, {6, 6, 6}, "v 1 2 3\nv 6 6 6"},
        {"spacing normalised, trailing space kept", "  v\t1\t2\t3  \n", 0, {7, 8, 9}, "v 7 8 9  \n"},
        {"byte order mark kept", "\xEF\xBB\xBFv 1 2 3\n", 0, {4, 5, 6}, "\xEF\xBB\xBFv 4 5 6\n"},
        {"comment right after z", "v 1 2 3# c\n", 0, {4, 5, 6}, "v 4 5 6# c\n"},
        // The line ends at its CR: the lines after it are not part of it.
        {"CR ending kept", "v 1 2 3\rv 4 5 6\rf 1 2 2\r", 0, {8, 9, 10}, "v 8 9 10\rv 4 5 6\rf 1 2 2\r"},
        {"CR-only, the last line without an ending", "v 1 2 3 # a\rv 4 5 6", 1, {6, 6, 6}, "v 1 2 3 # a\rv 6 6 6"},
        {"CR then CRLF", "v 1 2 3\r\r\nv 4 5 6\n", 0, {7, 7, 7}, "v 7 7 7\r\r\nv 4 5 6\n"},
    };
    const ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshFile file = readText(dir, c.before);
        file.setPosition(c.point, c.position);
        // All cases write to the same out.obj, so a write must replace the earlier content
        // entirely; a tail left from a longer case would show in the comparison.
        file.write(dir / "out.obj");
        EXPECT_EQ(readBytes(dir / "out.obj"), c.after);
    }
}

// The text between moved lines is copied in runs, so the runs' edges are where a fault would show.
TEST(ObjWrite, SeveralMovedPointsEachRewriteTheirOwnLine) {
    struct Case {
        const char *name;
        std::string before;
        std::vector<int> points;
        std::string after;
    };
    // The first point follows a byte order mark, a comment lies between the second and third, a
    // face lies between the third and fourth, and the last line has no ending. Moving different
    // subsets thus makes the copied runs begin and end at each of these places.
    const std::string mixed = "\xEF\xBB\xBFv 1 1 1\r\nv 2 2 2\n# between\r\nv 3 3 3 # c\nf 1 2 3\nv 4 4 4";
    const Case cases[] = {
        {"first and last, the last without an ending",
         mixed,
         {0, 3},
         "\xEF\xBB\xBFv 9 8 7\r\nv 2 2 2\n# between\r\nv 3 3 3 # c\nf 1 2 3\nv 9 8 7"},
        {"neighbours", mixed, {1, 2}, "\xEF\xBB\xBFv 1 1 1\r\nv 9 8 7\n# between\r\nv 9 8 7 # c\nf 1 2 3\nv 4 4 4"},
        {"all", mixed, {0, 1, 2, 3}, "\xEF\xBB\xBFv 9 8 7\r\nv 9 8 7\n# between\r\nv 9 8 7 # c\nf 1 2 3\nv 9 8 7"},
        {"CR-only lines",
         "v 1 1 1\r# between\rv 2 2 2 0.5\rv 3 3 3\rf 1 2 3\r",
         {0, 1},
         "v 9 8 7\r# between\rv 9 8 7 0.5\rv 3 3 3\rf 1 2 3\r"},
        {"every second of lines that are all points",
         "v 1 1 1\nv 2 2 2\nv 3 3 3\nv 4 4 4\n",
         {1, 3},
         "v 1 1 1\nv 9 8 7\nv 3 3 3\nv 9 8 7\n"},
    };
    const ScratchDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MeshFile file = readText(dir, c.before);
        for (int point : c.points) {
            // Every moved point gets the same position, so in the expected text "9 8 7" marks
            // exactly the lines that may change.
            file.setPosition(point, {9, 8, 7});
        }
        file.write(dir / "out.obj");
        EXPECT_EQ(readBytes(dir / "out.obj"), c.after);
    }
}

TEST(ObjWrite, WrittenCoordinatesReadBackToTheSameDouble) {
    // These values break a writer that prints too few digits or a reader that rounds badly. The
    // neighbours of 1.0 and 0.1 would collapse into them at low precision, and the smallest
    // subnormal and the largest double must not be taken for out of range. 9007199254740993 is
    // 2^53 + 1, which no double holds, so the literal is already rounded before the test starts.
    const std::vector<Position> positions = {
        {0.1, 1.0 / 3, -2.0 / 3},
        {std::numbers::pi, -std::numbers::e, 1e-300},
        {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
         -std::numeric_limits<double>::min()},
        {123456789.123456789, -0.0, 9007199254740993.0},
        {std::nextafter(1.0, 2.0), std::nextafter(0.1, 0.0), 1e22},
    };
    const ScratchDir dir;
    MeshFile file = readText(dir, "v 0 0 0\nv 0 0 0\nv 0 0 0\nv 0 0 0\nv 0 0 0\n");
    for (std::size_t i = 0; i < positions.size(); ++i) {
        file.setPosition(static_cast<int>(i), positions[i]);
    }
    file.write(dir / "out.obj");
    const MeshFile back = MeshFile::read(dir / "out.obj");
    // The loop below indexes by the size of positions, so a shorter result has to stop the test
    // here.
    ASSERT_EQ(back.points().size(), positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        for (std::size_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(k));
            // Bit for bit, so that -0 stays -0.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(back.points()[i][k]), std::bit_cast<std::uint64_t>(positions[i][k]))
                << back.points()[i][k] << " against " << positions[i][k];
        }
    }
}

// Setting a non-finite position is accepted; the refusal comes from write. The target is the very
// file that was read, so the coordinates must be checked before the old content is touched, or the
// user's mesh would be lost.
TEST(ObjWrite, ANonFiniteCoordinateIsRefusedAndTheFileKept) {
    const ScratchDir dir;
    const std::string text = "v 1 2 3\n";
    MeshFile file = readText(dir, text);
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        file.setPosition(0, {0, bad, 0});
        try {
            file.write(dir / "mesh.obj");
            ADD_FAILURE() << "written";
        } catch (const MeshFileError &error) {
            EXPECT_NE(std::string(error.what()).find((dir / "mesh.obj").string()), std::string::npos);
        }
        EXPECT_EQ(readBytes(dir / "mesh.obj"), text);
    }
    // With one point only index 0 is valid. Unlike in the file's text, -1 does not mean the last
    // point here.
    EXPECT_THROW(file.setPosition(1, {0, 0, 0}), std::out_of_range);
    EXPECT_THROW(file.setPosition(-1, {0, 0, 0}), std::out_of_range);
}

// OBJ input has no layers of its own here, so the whole mesh is reported as one unnamed layer with
// number 0. Its polygon count takes in line segments: one face and one two-point line make 2.
TEST(ObjRead, TheFileIsOneLayer) {
    const ScratchDir dir;
    writeBytes((dir / "m.obj").string(), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nl 1 2\n");
    const MeshFile file = MeshFile::read(dir / "m.obj");
    ASSERT_EQ(file.layers().size(), 1u);
    EXPECT_EQ(file.layers()[0].number, 0);
    EXPECT_EQ(file.layers()[0].name, "");
    EXPECT_EQ(file.layers()[0].pointCount, 3);
    EXPECT_EQ(file.layers()[0].polygonCount, 2);
}

}  // namespace
}  // namespace quorbel::meshio::test
