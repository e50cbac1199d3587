// A mesh read from disk is written by reading its file again: the same bytes as from the
// bytes held in memory, and nothing written when the file is no longer the one read.
#include "meshio/source_bytes.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "meshio/mesh_file.h"
#include "tests/meshio/lwo2_builder.h"
#include "tests/meshio/support.h"

namespace quorbel::meshio::test {
namespace {

using detail::ContentHash;
using detail::contentHash;

// Checks a content hash over whole and cut input, then moves points in meshes read from disk and
// compares the written bytes with text built by hand or with the same mesh parsed from memory. The
// OBJ builders make each input side by side with its expected output, and one test runs these and
// the LWO2 forms through both ways of writing. The last test alters or removes the source between
// reading and writing, and expects an error with the target untouched. A mesh read from disk can
// be written only while its source still holds the bytes that were read.
TEST(ContentHash, GivesTheSameValueHoweverTheBytesAreCut) {
    std::string bytes;
    for (int i = 0; i < 200; ++i) {
        // 37 is odd, so the 200 values stay distinct modulo 256: a piece dropped, repeated or
        // taken from the wrong place cannot look like another.
        bytes += static_cast<char>(i * 37 + 11);
    }
    const std::uint64_t whole = contentHash(bytes);
    for (std::size_t first = 0; first <= bytes.size(); ++first) {
        for (const std::size_t second : {first, first + 1, first + 31, first + 33, bytes.size()}) {
            // Without the clamp, substr would throw near the end: first = 190 with 31 more gives
            // 221, which becomes 200 and leaves the third piece empty. Empty first and middle
            // pieces occur too, and must not alter the value.
            const std::size_t cut = std::min(second, bytes.size());
            ContentHash pieces;
            pieces.add(std::string_view(bytes).substr(0, first));
            pieces.add(std::string_view(bytes).substr(first, cut - first));
            pieces.add(std::string_view(bytes).substr(cut));
            ASSERT_EQ(pieces.value(), whole) << "cut at " << first << " and " << cut;
        }
    }
}

TEST(ContentHash, TellsAnyChangedByteAndAnyLength) {
    std::string bytes(100, 'v');
    const std::uint64_t original = contentHash(bytes);
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string changed = bytes;
        // 'v' and 'w' differ in their lowest bit alone, so this is the smallest change a byte can
        // have.
        changed[at] = 'w';
        EXPECT_NE(contentHash(changed), original) << "byte " << at;
    }
    // Trailing zeros change the length alone.
    EXPECT_NE(contentHash(bytes + '\0'), original);
    EXPECT_NE(contentHash(""), contentHash(std::string(1, '\0')));
}

// Where the cases move a point to.
Position movedTo(int point) { return {point + 0.25, -2.5, 1e-3}; }

// A moved point's coordinates as the writer gives them: the shortest text of each.
std::string coordinates(int point) {
    std::string text;
    for (const double value : movedTo(point)) {
        // The shortest text of a double takes at most 24 characters, so 32 are enough and the
        // error needs no check. Point 0 gives " 0.25 -2.5 0.001", with the leading space that lets
        // callers put a bare "v" in front.
        char number[32];
        const auto [end, error] = std::to_chars(number, number + sizeof number, value);
        static_cast<void>(error);
        text.append(" ").append(number, end);
    }
    return text;
}

// An OBJ file and what it becomes with `moved` moved: each line its own "v" line, each
// padded by a comment of its own length, so that the lines fall across the pieces a
// file is read again in.
struct ObjCase {
    std::string bytes;
    std::string expected;
};

// `moved` must be ascending, without duplicates and below `count`: `next` advances only on a
// match, so with {4, 0} point 0 would be passed over and stay unmoved in `expected`.
ObjCase objGrid(int count, const std::string &ending, const std::vector<int> &moved) {
    ObjCase files;
    std::size_t next = 0;
    for (int i = 0; i < count; ++i) {
        const std::string comment = " # " + std::string(static_cast<std::size_t>(i % 97), 'c') + ending;
        files.bytes += "v " + std::to_string(i) + " 0.5 -1" + comment;
        const bool isMoved = next < moved.size() && moved[next] == i;
        // Only the coordinates change; the comment and line ending are carried over. Point 4 goes
        // from "v 4 0.5 -1 # cccc" to "v 4.25 -2.5 0.001 # cccc".
        files.expected += isMoved ? "v" + coordinates(i) + comment : "v " + std::to_string(i) + " 0.5 -1" + comment;
        next += isMoved ? 1 : 0;
    }
    // The face counts its points from one, so `count` has to be at least 3.
    files.bytes += "f 1 2 3" + ending;
    files.expected += "f 1 2 3" + ending;
    return files;
}

// A file whose second point's line is `line`, which becomes "v X Y Z # kept" and its ending.
ObjCase objAround(const std::string &line, const std::string &ending) {
    // The expected text has points 1 and 2 moved, so a case must move exactly {1, 2}, and `line`
    // must end in " # kept". Only the middle line takes `ending`, so a CRLF case mixes both
    // endings in one file.
    return {"v 0 0 0\n" + line + ending + "v 4 5 6\nf 1 2 3\n",
            "v 0 0 0\nv" + coordinates(1) + " # kept" + ending + "v" + coordinates(2) + "\nf 1 2 3\n"};
}

// Empty when the bytes are the same, else where they part: megabytes are not printed whole.
std::string difference(const std::string &actual, const std::string &expected) {
    if (actual == expected) {
        return "";
    }
    // The search stops at the shorter length. When one text is the start of the other, `at` is
    // that length and substr gives an empty string: "abc" against "abcd" parts at 3, with ""
    // against "d".
    const auto at = static_cast<std::size_t>(
        std::mismatch(actual.begin(),
                      actual.begin() + static_cast<std::ptrdiff_t>(std::min(actual.size(), expected.size())),
                      expected.begin())
            .first -
        actual.begin());
    return std::to_string(actual.size()) + " bytes where " + std::to_string(expected.size()) +
           " were expected, first apart at " + std::to_string(at) + ": \"" + actual.substr(at, 40) + "\" against \"" +
           expected.substr(at, 40) + "\"";
}

// Whole numbers this small, 0.5 and -1 are exact as floats, so the boxes given in the cases match
// the points without rounding.
std::vector<lwo2::Point> lwoPoints(int count) {
    std::vector<lwo2::Point> points;
    points.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        points.push_back({static_cast<float>(i), 0.5F, -1});
    }
    return points;
}

struct WriteCase {
    const char *name;
    const char *file;
    std::string bytes;
    std::vector<int> moved;
    std::string expected;  // OBJ: the file written, made here; LWO2: as from memory
};

std::vector<WriteCase> writeCases() {
    using namespace lwo2;
    std::vector<int> everyThird;
    for (int i = 0; i < 60000; i += 3) {
        everyThird.push_back(i);
    }
    std::vector<int> inBothLayers = everyThird;
    inBothLayers.insert(inBothLayers.end(), {100005, 129999});
    std::vector<WriteCase> cases;
    const auto obj = [&](const char *name, const ObjCase &files, std::vector<int> moved) {
        cases.push_back({name, "a.obj", files.bytes, std::move(moved), files.expected});
    };
    obj("OBJ, nothing moved", objGrid(5, "\n", {}), {});
    obj("OBJ, first and last point", objGrid(5, "\n", {0, 4}), {0, 4});
    obj("OBJ with CRLF endings", objGrid(5, "\r\n", {1, 4}), {1, 4});
    obj("OBJ with lone CR endings", objGrid(5, "\r", {0, 2}), {0, 2});
    const ObjCase marked = objGrid(3, "\n", {0});
    obj("OBJ whose moved first line has a byte order mark",
        {"\xEF\xBB\xBF" + marked.bytes, "\xEF\xBB\xBF" + marked.expected}, {0});
    obj("OBJ of several pieces, every third point", objGrid(60000, "\n", everyThird), everyThird);
    obj("OBJ of several pieces, CRLF", objGrid(60000, "\r\n", everyThird), everyThird);
    // The words a move replaces may run past the first bytes asked for, and past a piece.
    obj("OBJ whose moved coordinates run long",
        objAround("v" + std::string(300, ' ') + "1 2" + std::string(200, '\t') + "3 # kept", "\n"), {1, 2});
    obj("OBJ whose moved coordinates run past a piece",
        objAround("v 1" + std::string(std::size_t{3} << 20, ' ') + "2 3 # kept", "\r\n"), {1, 2});
    cases.push_back(
        {"LWO2 with its box before its points",
         "a.lwo",
         form(layr(0) + bbox({0, 0.5F, -1}, {4, 0.5F, -1}) + pnts(lwoPoints(5)) + pols("FACE", {{{0, 1, 2}}})),
         {2, 4},
         ""});
    cases.push_back({"LWO2 of two layers, several pieces", "a.lwo",
                     form(layr(0) + pnts(lwoPoints(100000)) + pick("set", {1, 2}) + layr(1) + pnts(lwoPoints(30000)) +
                          bbox({0, 0.5F, -1}, {29999, 0.5F, -1}) + pols("FACE", {{{0, 1, 2}}})),
                     inBothLayers, ""});
    // The layer's boxes fall in pieces apart from its second point list, and the second
    // layer's box, which no point reaches, is kept.
    cases.push_back({"LWO2 with boxes around a layer's two point lists, several pieces",
                     "a.lwo",
                     form(layr(0) + bbox({0, 0, 0}, {9, 9, 9}) + pnts(lwoPoints(100000)) + bbox({0, 0, 0}, {9, 9, 9}) +
                          pnts(lwoPoints(30000)) + pols("FACE", {{{0, 1, 2}}}) + bbox({0, 0, 0}, {9, 9, 9}) + layr(1) +
                          pnts(lwoPoints(10)) + bbox({-5, -5, -5}, {-4, -4, -4})),
                     {100005, 129999},
                     ""});
    return cases;
}

TEST(MeshFileReadFromDisk, WritesTheBytesThatItsBytesInMemoryGive) {
    const ScratchDir dir;
    for (const WriteCase &c : writeCases()) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.file;
        writeBytes(path, c.bytes);
        const Format format = formatOf(path);
        MeshFile fromDisk = MeshFile::read(path);
        MeshFile inMemory = MeshFile::parse(c.bytes, format, "a");
        for (const int point : c.moved) {
            fromDisk.setPosition(point, movedTo(point));
            inMemory.setPosition(point, movedTo(point));
        }
        // OBJ results are judged by the text built beside the input, so a mistake common to both
        // meshes still shows. For LWO2 the mesh in memory sets the measure for the one from disk.
        const std::string expected = c.expected.empty() ? inMemory.contents(format, "a") : c.expected;
        EXPECT_EQ(difference(inMemory.contents(format, "a"), expected), "");
        EXPECT_EQ(difference(fromDisk.contents(format, "a"), expected), "");
        // This has to come before the write over `path`, which replaces the source that `fromDisk`
        // was read from.
        fromDisk.write(dir / ("out" + path.extension().string()));
        EXPECT_EQ(difference(readBytes(dir / ("out" + path.extension().string())), expected), "");
        // Over the file it was read from: read whole before the new file takes its place.
        fromDisk.write(path);
        EXPECT_EQ(difference(readBytes(path), expected), "");
    }
}

struct ChangeCase {
    const char *name;
    std::function<void(const fs::path &)> change;
    const char *error;
};

TEST(MeshFileReadFromDisk, WritesNothingWhenTheFileIsNotTheOneRead) {
    const std::string original = objGrid(40000, "\n", {}).bytes;
    const auto rewrite = [](const std::function<void(std::string &)> &edit) {
        // `edit` is captured by value because the returned function runs later, when the argument
        // that `rewrite` was given no longer exists.
        return [edit](const fs::path &path) {
            std::string bytes = readBytes(path);
            edit(bytes);
            writeBytes(path, bytes);
        };
    };
    // The first two edits keep the size, so comparing sizes would not find them. Byte 3 is the
    // space after the first 0, giving "v 070.5 -1"; the second to last byte is the face's final 3,
    // giving "f 1 2 4", which is still a valid line.
    const std::vector<ChangeCase> cases = {
        {"a byte before the moved point", rewrite([](std::string &bytes) { bytes[3] = '7'; }),
         "changed since it was read"},
        {"a byte after every moved point, the size kept",
         rewrite([](std::string &bytes) { bytes[bytes.size() - 2] = '4'; }), "changed since it was read"},
        {"a line added at the end", rewrite([](std::string &bytes) { bytes += "v 9 9 9\n"; }),
         "changed since it was read"},
        {"cut short", rewrite([](std::string &bytes) { bytes.resize(bytes.size() / 2); }), "changed since it was read"},
        {"emptied", rewrite([](std::string &bytes) { bytes.clear(); }), "changed since it was read"},
        {"removed", [](const fs::path &path) { fs::remove(path); }, "cannot be read"},
    };
    const ScratchDir dir;
    for (const ChangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / "a.obj";
        const fs::path target = dir / "out.obj";
        // Each round restores the source, since the case before it has altered or removed it, and
        // gives the target known content that would show a truncation or a partial write.
        writeBytes(path, original);
        writeBytes(target, "what was there");
        MeshFile file = MeshFile::read(path);
        file.setPosition(20000, {1, 2, 3});
        c.change(path);
        try {
            file.write(target);
            // ADD_FAILURE does not leave the test as FAIL would, so the target and the directory
            // are still checked.
            ADD_FAILURE() << "written from a changed file";
        } catch (const MeshFileError &error) {
            EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
        }
        EXPECT_EQ(readBytes(target), "what was there");
        // The exact set of names also catches a temporary file left by the failed write; the
        // source is expected only where the case did not remove it.
        std::set<std::string> left = {"out.obj"};
        if (fs::exists(path)) {
            left.insert("a.obj");
        }
        EXPECT_EQ(listing(dir.path()), left);
    }
}

}  // namespace
}  // namespace quorbel::meshio::test
