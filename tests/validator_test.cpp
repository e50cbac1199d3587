// The validator's parts: the export reader on real and damaged files, the cases it draws
// from a seed, the verdicts that cross the pipe from a case's child process, the naming
// of the module's pointers that lets runs compare across a reload, and how a case that
// could not be started is told apart from one that failed.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "standin/host.h"
#include "standin/module.h"
#include "validator/cases.h"
#include "validator/checks.h"
#include "validator/exports.h"
#include "validator/pointers.h"
#include "validator/validate.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace {

using namespace quorbel::validator;
namespace standin = quorbel::standin;

// Binary mode keeps the bytes as they are where text mode would translate line ends. A file that
// cannot be opened gives an empty string, not an exception, so the damage test asserts the size
// before it cuts the bytes up.
std::string slurp(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(ExportedNames, OfTheBuiltModuleAreTheDescriptorAlone) {
    // The explicit path selects the overload that opens a file; a string argument is taken as the
    // bytes of the module itself, as the damage tests use it.
    const Exports exports = exportedNames(std::filesystem::path(QUORBEL_MODULE_PATH));
    EXPECT_EQ(exports.error, "");
    // The whole list is compared, so one more export fails the test just as a missing one does.
    EXPECT_EQ(exports.names, std::vector<std::string>{"_mod_descrip"});
}

TEST(ExportedNames, SeeANameTheLoaderWouldNotBeAskedFor) {
    const Exports exports = exportedNames(std::filesystem::path(QUORBEL_BROKEN_MODULE_PATH));
    EXPECT_EQ(exports.error, "");
    // The set makes the comparison independent of the order in which the export table lists the
    // names.
    const std::set<std::string> names(exports.names.begin(), exports.names.end());
    EXPECT_EQ(names, (std::set<std::string>{"_mod_descrip", "brokenExtraExport"}));
}

TEST(ExportedNames, OfADamagedFileAreAnErrorNotACrash) {
    const std::string module = slurp(QUORBEL_MODULE_PATH);
    // Makes sure that the file was read and that its first kilobyte is a real cut, not the whole
    // module.
    ASSERT_GT(module.size(), 4096u);
    // The ELF literal is split because the E would otherwise be read as a further digit of the hex
    // escape. In the PE row, 2 + 58 bytes put the last four at offset 60, where the format keeps
    // the position of its header: they read as 0x7FFFFFFF in a file of 64 bytes.
    const struct {
        const char *name;
        std::string bytes;
    } rows[] = {
        {"empty", ""},
        {"text", "not a module at all"},
        {"ELF magic alone",
         "\x7F"
         "ELF"},
        {"MZ magic alone", "MZ"},
        {"PE header offset past the end", std::string("MZ") + std::string(58, '\0') + "\xFF\xFF\xFF\x7F"},
        {"first kilobyte", module.substr(0, 1024)},
    };
    for (const auto &row : rows) {
        const Exports exports = exportedNames(row.bytes);
        EXPECT_NE(exports.error, "") << row.name;
        EXPECT_TRUE(exports.names.empty()) << row.name;
    }
    // Every cut of the real file either fails or finds nothing but the real names.
    for (std::size_t size = 0; size < module.size(); size += 1 + size / 3) {
        // The cuts grow by a third each time (0, 1, 2, 3, 5, 7, 10, 14), so they lie close
        // together in the headers and stay few over a large file. No error is demanded, since a
        // cut behind the tables may leave the names readable.
        const Exports exports = exportedNames(module.substr(0, size));
        for (const std::string &name : exports.names) {
            EXPECT_EQ(name, "_mod_descrip") << "cut at " << size;
        }
    }
    // A file that cannot be opened is told in the error field, like damaged content, and not by an
    // exception.
    EXPECT_EQ(exportedNames(std::filesystem::path("/nonexistent/module.p")).error, "cannot be read");
}

TEST(ExportedNames, OfAFileWithScrambledTablesAreAnErrorNotACrash) {
    const std::string module = slurp(QUORBEL_MODULE_PATH);
    // Overwrite each 8-byte word of the headers in turn with bytes that point far away.
    for (std::size_t at = 4; at + 8 <= 512; at += 8) {
        // The words start at offset 4, which leaves the four bytes of the ELF magic whole so that
        // the reader goes on into the damage. Eight bytes of 0xFF are the largest unsigned number
        // but -1 when signed; eight of 0x7F are huge and positive either way. A bounds check that
        // is wrong for one kind of number is thus still met by the other.
        for (const char fill : {'\xFF', '\x7F'}) {
            std::string damaged = module;
            std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(at), 8, fill);
            const Exports exports = exportedNames(damaged);
            // A word that the reader does not use may be overwritten without harm, so success is
            // allowed. What is ruled out is an error that comes together with names.
            EXPECT_TRUE(exports.error.empty() || exports.names.empty()) << "word at " << at;
        }
    }
}

// Turns a case into text that is equal only for equal coordinates. The bits are written instead of
// the numbers because a NaN does not equal itself, 0.0 equals -0.0, and a stream's default
// precision rounds to six digits.
std::string bitsOf(const Case &c) {
    std::ostringstream text;
    text << describeCase(c);
    for (const standin::Position &p : c.points) {
        for (const double v : p) {
            text << ' ' << std::bit_cast<std::uint64_t>(v);
        }
    }
    for (const int point : c.selectedPoints) {
        text << " s" << point;
    }
    return text.str();
}

TEST(Cases, AreAFunctionOfSeedCommandAndIndex) {
    for (int index = 0; index < 50; ++index) {
        // Two calls with the same arguments in one process: a generator that carried state from
        // call to call would differ here.
        EXPECT_EQ(bitsOf(makeCase(7, "SetDivAngle", index)), bitsOf(makeCase(7, "SetDivAngle", index))) << index;
    }
    // Each index is compared with three neighbours that change just the seed, the command or the
    // index, so 50 indices give at most 150 differences.
    int differing = 0;
    for (int index = 0; index < 50; ++index) {
        const std::string base = bitsOf(makeCase(7, "SetDivAngle", index));
        differing += base != bitsOf(makeCase(8, "SetDivAngle", index)) ? 1 : 0;
        differing += base != bitsOf(makeCase(7, "GetAngle", index)) ? 1 : 0;
        differing += base != bitsOf(makeCase(7, "SetDivAngle", index + 1)) ? 1 : 0;
    }
    // Asks for at least 141 of the 150, which leaves room for a few pairs of inputs that happen to
    // draw the same case.
    EXPECT_GT(differing, 140);
}

TEST(Cases, AreSelfConsistent) {
    for (int index = 0; index < 500; ++index) {
        const Case c = makeCase(3, "GetLength", index);
        const auto inRange = [](int i, std::size_t size) { return i >= 0 && static_cast<std::size_t>(i) < size; };
        // A set drops repeats, so equal sizes mean that no point is selected twice. The host
        // refuses to serve a mesh that breaks this rule or one of the index ranges below.
        const std::set<int> distinct(c.selectedPoints.begin(), c.selectedPoints.end());
        EXPECT_EQ(distinct.size(), c.selectedPoints.size()) << index;
        for (const int point : c.selectedPoints) {
            EXPECT_TRUE(inRange(point, c.points.size())) << index;
        }
        for (const PolygonCase &polygon : c.polygons) {
            for (const int point : polygon.points) {
                EXPECT_TRUE(inRange(point, c.points.size())) << index;
            }
        }
        for (const auto &[first, second] : c.edges) {
            EXPECT_TRUE(inRange(first, c.points.size()) && inRange(second, c.points.size())) << index;
        }
        // Selected polygons and edges are indices into the case's own lists, so they are held
        // against those sizes and not against the number of points.
        for (const int polygon : c.selectedPolygons) {
            EXPECT_TRUE(inRange(polygon, c.polygons.size())) << index;
        }
        for (const int edge : c.selectedEdges) {
            EXPECT_TRUE(inRange(edge, c.edges.size())) << index;
        }
    }
}

// The hostile input the validator promises to try, all of it within a run of ordinary
// length.
TEST(Cases, CoverTheHostileInputWithinTwoThousandRuns) {
    std::map<std::size_t, int> smallSelections;
    std::set<std::string> layouts;
    std::set<int> modes;
    std::set<unsigned> builds;
    std::set<std::uint32_t> polygonTypes;
    std::set<standin::Service> withdrawn;
    int large = 0;
    int fewerCounted = 0;
    int moreCounted = 0;
    int nonFiniteFields = 0;
    int cancels = 0;
    int extremes = 0;
    for (int index = 0; index < 2000; ++index) {
        const Case c = makeCase(11, "SetQuorbel", index);
        const std::size_t selected = c.selectedPoints.size();
        // Larger selections are left out of this count and looked at only through the threshold of
        // 10000 below.
        if (selected <= 5) {
            ++smallSelections[selected];
        }
        large += selected >= 10000 ? 1 : 0;
        layouts.insert(c.layout);
        modes.insert(c.selectionMode);
        builds.insert(c.build);
        for (const PolygonCase &polygon : c.polygons) {
            polygonTypes.insert(polygon.type);
        }
        if (c.withdrawn) {
            withdrawn.insert(*c.withdrawn);
        }
        // Entry 0 is compared with the number of selected points. A case without a reported count,
        // or with the true one, adds to neither side.
        if (c.reportedCounts[0]) {
            fewerCounted += *c.reportedCounts[0] < static_cast<int>(selected) ? 1 : 0;
            moreCounted += *c.reportedCounts[0] > static_cast<int>(selected) ? 1 : 0;
        }
        // The script is searched as text, and a script with several such fields counts once.
        nonFiniteFields +=
            c.panelScript.find("nan") != std::string::npos || c.panelScript.find("inf") != std::string::npos ? 1 : 0;
        cancels += c.panelScript.find("cancel") != std::string::npos ? 1 : 0;
        // Counts points, not coordinates. An infinite coordinate passes the 1e300 test as well,
        // while a NaN meets neither condition and is not counted.
        for (const standin::Position &p : c.points) {
            extremes += std::any_of(p.begin(), p.end(),
                                    [](double v) { return std::fpclassify(v) == FP_SUBNORMAL || std::abs(v) >= 1e300; })
                            ? 1
                            : 0;
        }
    }
    // A size that was never drawn reads as 0 from the map and fails. Sizes 0 to 5 are asked for
    // one by one because a few points more or less decide whether a command has enough to work on.
    for (std::size_t size = 0; size <= 5; ++size) {
        EXPECT_GT(smallSelections[size], 20) << size << " points selected";
    }
    EXPECT_GT(large, 0);
    EXPECT_EQ(layouts.size(), 10u);
    EXPECT_EQ(modes.size(), 5u);  // the four modes and one the host does not know
    EXPECT_GE(builds.size(), 4u);
    EXPECT_EQ(polygonTypes.size(), 5u);
    // Follows the list of services, so a service added there must also be withdrawn in some case
    // before this passes again.
    EXPECT_EQ(withdrawn.size(), standin::kAllServices.size());
    EXPECT_GT(fewerCounted, 0);
    EXPECT_GT(moreCounted, 0);
    EXPECT_GT(nonFiniteFields, 0);
    EXPECT_GT(cancels, 0);
    EXPECT_GT(extremes, 0);
}

TEST(Verdicts, CrossThePipeUnchanged) {
    Verdict verdict;
    // The pattern is not the same when read backwards, so flags that come back in reverse order
    // are noticed.
    verdict.exercised = {true, false, true, true, false, false, true, true};
    verdict.findings = {{Check::Moves, "point 3 moved to (nan, 0, 0)"},
                        {Check::Edits, "an edit\nwith a newline in its text"},
                        {Check::Robustness, ""}};
    const std::optional<Verdict> back = decodeVerdict(encodeVerdict(verdict));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->exercised, verdict.exercised);
    ASSERT_EQ(back->findings.size(), 3u);
    EXPECT_EQ(back->findings[0].check, Check::Moves);
    EXPECT_EQ(back->findings[0].text, "point 3 moved to (nan, 0, 0)");
    // A finding takes one line of the encoded text, so a newline inside it comes back as a space.
    // Without that the rest of the text would be read as a line of its own.
    EXPECT_EQ(back->findings[1].text, "an edit with a newline in its text");
    // A finding with an empty text is still a finding, and its check must survive the trip.
    EXPECT_EQ(back->findings[2].check, Check::Robustness);

    // No findings and no verdict are different answers: this has to decode to an empty verdict,
    // while nullopt stands for damage.
    const std::optional<Verdict> empty = decodeVerdict(encodeVerdict(Verdict{}));
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->findings.empty());
}

// What a child that died half way through writing leaves: never read as a clean verdict.
TEST(Verdicts, ThatArriveDamagedAreRejected) {
    Verdict verdict;
    verdict.findings = {{Check::Panels, "a control touched after destroy"}};
    const std::string whole = encodeVerdict(verdict);
    // Tries every proper prefix, up to the one that lacks just the last byte, so even a lost final
    // newline is rejected.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_FALSE(decodeVerdict(whole.substr(0, size)).has_value()) << "cut at " << size;
    }
    // In turn: four flags where eight are needed, an unknown check, a check name with nothing
    // after it, no line of flags, and no closing end.
    for (const char *text : {"exercised 1111\nend\n", "exercised 11111111\nsideways a check of no name\nend\n",
                             "exercised 11111111\nmoves\nend\n", "end\n", "exercised 11111111\n"}) {
        EXPECT_FALSE(decodeVerdict(text).has_value()) << text;
    }
}

// The built module and a copy of it in another directory, both loaded: the same code
// at two addresses, as after a reload that put the module elsewhere.
class TwoImages : public ::testing::Test {
  protected:
    // The directory carries the test's name, so tests of this fixture that run at the same time in
    // separate processes do not share a copy. It is removed first because copy_file fails on an
    // existing target, which a run that was cut short could have left behind.
    void SetUp() override {
        directory_ =
            std::filesystem::temp_directory_path() /
            ("quorbel-validator-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        const std::filesystem::path built(QUORBEL_MODULE_PATH);
        std::filesystem::copy_file(built, directory_ / built.filename());
        original_ = std::make_unique<standin::LoadedModule>(built);
        moved_ = std::make_unique<standin::LoadedModule>(directory_ / built.filename());
        // If the loader gave both paths the same image, the tests below would compare a module
        // with itself and pass without showing anything.
        ASSERT_NE(original_->commands().at(0).activate, moved_->commands().at(0).activate);
    }
    void TearDown() override {
        // Both modules are released before their directory is removed, since Windows does not
        // delete a file that is loaded. Holding them by pointer lets this happen here and not at
        // the fixture's destruction.
        moved_.reset();
        original_.reset();
        std::filesystem::remove_all(directory_);
    }

    std::filesystem::path directory_;
    std::unique_ptr<standin::LoadedModule> original_;
    std::unique_ptr<standin::LoadedModule> moved_;
};

TEST_F(TwoImages, NameAModulePointerByItsOffsetInEither) {
    // Each image gets its own namer, because an offset is measured from the module that the namer
    // was made for.
    PointerNames inOriginal(*original_);
    PointerNames inMoved(*moved_);
    std::set<std::string> activations;
    for (std::size_t i = 0; i < original_->commands().size(); ++i) {
        SCOPED_TRACE(original_->commands()[i].name);
        const std::string name = inOriginal(reinterpret_cast<const void *>(original_->commands()[i].activate));
        EXPECT_TRUE(name.starts_with("module+0x")) << name;
        EXPECT_EQ(inMoved(reinterpret_cast<const void *>(moved_->commands()[i].activate)), name);
        activations.insert(name);
    }
    // Equal names in both images would also come from a namer that ignores the address. Distinct
    // names for distinct commands rule that out.
    EXPECT_EQ(activations.size(), original_->commands().size()) << "each command has its own activation";
    // Data is named as code is: the descriptor is a static record of the module.
    const std::string descriptor = inOriginal(&original_->descriptor());
    EXPECT_TRUE(descriptor.starts_with("module+0x")) << descriptor;
    EXPECT_EQ(inMoved(&moved_->descriptor()), descriptor);
    // The other image's pointers are not this module's.
    EXPECT_FALSE(inOriginal(&moved_->descriptor()).starts_with("module+")) << inOriginal(&moved_->descriptor());
}

// SetQuorbel's panel hands over its event functions and its working record: a run on
// either image hands over the same ones.
TEST_F(TwoImages, HandThePanelCommandsPointersUnderTheSameNames) {
    // Uses a fresh host for each image and turns the pointers into names before that host is gone.
    // The two lists therefore hold text that can be compared later, not addresses that differ
    // between the images.
    const auto handedBy = [](const standin::LoadedModule &module) {
        standin::Host host;
        for (const standin::Position &p : {standin::Position{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}) {
            host.mesh().selectPoint(host.mesh().addPoint(p));
        }
        host.setPanelScript("cancel");
        host.run(module, "SetQuorbel");
        return handedPointers(host, module);
    };
    const std::vector<HandedPointer> original = handedBy(*original_);
    const std::vector<HandedPointer> moved = handedBy(*moved_);
    // The loop reads both lists by one index, so a difference in length must stop the test here.
    ASSERT_EQ(original.size(), moved.size());
    int events = 0;
    int records = 0;
    for (std::size_t i = 0; i < original.size(); ++i) {
        SCOPED_TRACE(original[i].what);
        EXPECT_EQ(moved[i].what, original[i].what);
        EXPECT_EQ(moved[i].name, original[i].name);
        // Two lists that are empty or full of nulls would agree as well. The counts show that at
        // least one event function inside the module and one record were really handed over.
        events += original[i].what.ends_with(": event") && original[i].name.starts_with("module+0x") ? 1 : 0;
        records += original[i].name.starts_with("record #") ? 1 : 0;
    }
    EXPECT_GT(events, 0);
    EXPECT_GT(records, 0);
}

// Only its address is used: it is code that lies in the test program and not in the module.
int functionOfThisProgram() { return 1; }

TEST(PointerNames, NameOtherPointersByWhereTheyFirstAppear) {
    const standin::LoadedModule module(QUORBEL_MODULE_PATH);
    int first = 0;
    int second = 0;
    const auto heap = std::make_unique<int>(0);
    // The namer keeps state, so the order of the calls below matters. New records take 1, 2 and 3
    // as they are first asked for, whether they lie on the stack or the heap, and asking for the
    // first again must give 1 and not 4.
    PointerNames names(module);
    EXPECT_EQ(names(nullptr), "null");
    EXPECT_EQ(names(&first), "record #1");
    EXPECT_EQ(names(&second), "record #2");
    EXPECT_EQ(names(heap.get()), "record #3");
    EXPECT_EQ(names(&first), "record #1");
    // Another run numbers afresh, wherever its records lie.
    PointerNames again(module);
    EXPECT_EQ(again(&second), "record #1");
    // A pointer into another image is named by that image, the same in every run.
    const std::string own = names(reinterpret_cast<const void *>(&functionOfThisProgram));
    EXPECT_NE(own.find("+0x"), std::string::npos) << own;
    EXPECT_FALSE(own.starts_with("module+") || own.starts_with("record")) << own;
    // This namer has met other records than the first one did, yet the name is the same, because
    // it rests on the image and the offset and not on the numbering.
    EXPECT_EQ(again(reinterpret_cast<const void *>(&functionOfThisProgram)), own);
}

// What determinism compares: a pointer's address recorded in a call is not compared,
// what it designates is; any other difference in a call still fails.
TEST(TraceDifference, IgnoresAddressesAndCatchesWhatTheyDesignate) {
    using standin::Call;
    using standin::Op;
    // The base that each row changes in one place. Args[2] of the event and user data sets and
    // args[1] of the key function's set hold bits of an address; args[2] of the value set is a
    // plain value and counts.
    Trace base;
    base.calls = {
        {Op::AddControl, {QB_CONTROL_FLOAT}, 0, {}, 0},
        {Op::ControlSet, {QB_CONTROL_EVENT, QB_VALUE_INT, 0}, 0, {}, 0},
        {Op::ControlSet, {QB_CONTROL_USER_DATA, QB_VALUE_INT, 0}, 0, {}, 0},
        {Op::ControlSet, {QB_CONTROL_VALUE, QB_VALUE_INT, 2}, 0, {}, 0},
        {Op::PanelSet, {QB_PANEL_KEY_FUNC, 0}, standin::kNoElement, {}, 0},
        {Op::PntMove, {}, 3, {1, 2, 3}, 0},
    };
    // What the pointers designate is kept apart from the calls, by name, so that a changed
    // function is found here although its address in the call is ignored.
    base.handed = {{"control #1 of \"Quorbel\": event", "module+0x1230"},
                   {"control #1 of \"Quorbel\": user data", "record #1"}};
    // No text in the last field means that the traces must count as equal. The texts count calls
    // from 1, so a change to calls[3] is told as call 4. The changed position, 3.0000000000000004,
    // is the next double after 3: positions are compared without a tolerance.
    const struct {
        const char *name;
        std::function<void(Trace &)> change;
        std::optional<std::string> difference;
    } rows[] = {
        {"nothing", [](Trace &) {}, std::nullopt},
        // As a stand-in that keeps the value's low bits records it: a reload moves them.
        {"the event's address in its set", [](Trace &t) { t.calls[1].args[2] = 0x5A5A0; }, std::nullopt},
        {"the user data's address in its set", [](Trace &t) { t.calls[2].args[2] = -0x7FF0; }, std::nullopt},
        {"the key handler's address in its set", [](Trace &t) { t.calls[4].args[1] = 0x1234; }, std::nullopt},
        {"another value", [](Trace &t) { t.calls[3].args[2] = 3; }, "at call 4 (control set then, control set now)"},
        {"another tag", [](Trace &t) { t.calls[1].args[0] = QB_CONTROL_USER_DATA; },
         "at call 2 (control set then, control set now)"},
        {"another record type", [](Trace &t) { t.calls[1].args[1] = QB_VALUE_FLOAT; },
         "at call 2 (control set then, control set now)"},
        {"another control", [](Trace &t) { t.calls[1].element = 1; }, "at call 2 (control set then, control set now)"},
        {"another position", [](Trace &t) { t.calls[5].position[2] = 3.0000000000000004; },
         "at call 6 (pntMove then, pntMove now)"},
        {"another function", [](Trace &t) { t.handed[0].name = "module+0x4560"; },
         "in control #1 of \"Quorbel\": event (module+0x1230 then, module+0x4560 now)"},
        {"a function of another image", [](Trace &t) { t.handed[0].name = "libc.so.6+0x1230"; },
         "in control #1 of \"Quorbel\": event (module+0x1230 then, libc.so.6+0x1230 now)"},
        {"no user data", [](Trace &t) { t.handed[1].name = "null"; },
         "in control #1 of \"Quorbel\": user data (record #1 then, null now)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from a fresh copy, so one change never adds to another.
        Trace now = base;
        row.change(now);
        EXPECT_EQ(traceDifference(base, now), row.difference);
    }
}

// Runs the load in this process and answers each case as told, so that what the report
// makes of an outcome shows without a module that crashes or a system that cannot fork.
class ToldOutcomes : public ::testing::Test {
  protected:
    // Three runs give the cases 0, 1 and 2, and the anchored pattern keeps the report to one
    // command. Without a told load the module is really loaded, in this process.
    Report validateWith(std::optional<Outcome> load, std::function<Outcome(int)> caseOutcome) const {
        Options options;
        options.module = QUORBEL_MODULE_PATH;
        options.runs = 3;
        options.seed = 1;
        options.only = "^GetAngle$";
        return validate(options, [&](const std::function<std::string()> &work, const std::vector<std::string> &args,
                                     std::chrono::milliseconds) {
            // The worker arguments tell the two kinds of job apart: a case carries --case followed
            // by its index, the load does not. The work of a case is never called; its outcome is
            // whatever caseOutcome answers for the index.
            const auto at = std::find(args.begin(), args.end(), "--case");
            if (at == args.end()) {
                return load ? *load : Outcome{Outcome::Status::Completed, work(), {}};
            }
            return caseOutcome(std::stoi(*(at + 1)));
        });
    }

    // The outcome of a case in which every check had something to look at and found nothing,
    // encoded as a worker would send it. A check that was not exercised would not count the case.
    static Outcome clean() {
        Verdict verdict;
        verdict.exercised.fill(true);
        return {Outcome::Status::Completed, encodeVerdict(verdict), {}};
    }

    // The result refers into the report, which must therefore outlive it. A missing line throws
    // with the name that was asked for, so a test does not go on with an invalid iterator.
    static const CheckLine &line(const Report &report, const std::string &command, const std::string &check) {
        const auto found = std::find_if(report.lines.begin(), report.lines.end(),
                                        [&](const CheckLine &l) { return l.command == command && l.name == check; });
        if (found == report.lines.end()) {
            throw std::logic_error("no line " + command + ": " + check);
        }
        return *found;
    }
};

TEST_F(ToldOutcomes, ACaseThatCouldNotStartIsNotAFailureOfTheModule) {
    Outcome harness{Outcome::Status::Harness, {}, "no child process: Resource temporarily unavailable"};
    const Outcome crashed{Outcome::Status::Crashed, {}, "signal 11 (Segmentation fault)"};
    const Outcome hung{Outcome::Status::Timeout, {}, "no end after 10000 ms"};
    // A case that crashes or hangs counts as a case and as a failure; one that never starts counts
    // as neither. In every row cases_ and unstarted therefore add up to the three runs. The row
    // with a second try keeps its counter behind a shared pointer, because std::function copies
    // what it holds and the copies must count together.
    const struct {
        const char *name;
        std::function<Outcome(int)> cases;
        Status robustness;
        int cases_;
        int failures;
        int unstarted;
        bool moduleFailed;
    } rows[] = {
        {"every case ran", [](int) { return clean(); }, Status::Success, 3, 0, 0, false},
        {"case 1 could not start", [&](int k) { return k == 1 ? harness : clean(); }, Status::Harness, 2, 0, 1, false},
        {"no case could start", [&](int) { return harness; }, Status::Harness, 0, 0, 3, false},
        {"case 1 crashed", [&](int k) { return k == 1 ? crashed : clean(); }, Status::Crashed, 3, 1, 0, true},
        {"case 1 hung", [&](int k) { return k == 1 ? hung : clean(); }, Status::Timeout, 3, 1, 0, true},
        // A start that fails once is tried again: the case never began, so it is the same.
        {"case 1 started at the second try",
         [&, tries = std::make_shared<int>(0)](int k) { return k == 1 && (*tries)++ == 0 ? harness : clean(); },
         Status::Success, 3, 0, 0, false},
        // The module's failure is the finding; the case that did not start is still told.
        {"case 0 crashed, case 2 could not start", [&](int k) { return k == 0   ? crashed
                                                                       : k == 2 ? harness
                                                                                : clean(); },
         Status::Crashed, 2, 1, 1, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const Report report = validateWith(std::nullopt, row.cases);
        const CheckLine &robustness = line(report, "GetAngle", "robustness");
        EXPECT_EQ(robustness.status, row.robustness) << statusName(robustness.status);
        EXPECT_EQ(robustness.cases, row.cases_);
        EXPECT_EQ(robustness.failures, row.failures);
        EXPECT_EQ(robustness.unstarted, row.unstarted);
        // The outcome's own reason has to reach the reader, and it must be there exactly when some
        // case did not start.
        const bool toldUnstarted = std::any_of(robustness.details.begin(), robustness.details.end(), [](auto &d) {
            return d.find("could not be started: no child process") != std::string::npos;
        });
        EXPECT_EQ(toldUnstarted, row.unstarted > 0);
        EXPECT_EQ(report.moduleFailed(), row.moduleFailed);
        // Passing is more than the module not failing: with a case that never started,
        // moduleFailed and passed are both false, since that case shows nothing either way.
        EXPECT_EQ(report.passed(), row.robustness == Status::Success);
        // The checks the started cases saw are told as they were.
        EXPECT_EQ(line(report, "GetAngle", "moves").status, row.cases_ > 0 ? Status::Success : Status::Skipped);
    }
}

// Children that end the last started first, as many at once as `capacity`: the order in
// which the cases end is not the order in which they are told.
class LastEndsFirst final : public Children {
  public:
    // Capacity is only reported to the caller, who has to keep to it; nothing here refuses a
    // further start.
    LastEndsFirst(int capacity, std::function<Outcome(const Task &)> answer)
        : capacity_(capacity), answer_(std::move(answer)) {}
    int capacity() const override { return capacity_; }
    // The answer is worked out at the start, so cases are answered in the order they were started
    // and only their ends are reordered.
    void start(std::size_t id, const Task &task) override { started_.emplace_back(id, answer_(task)); }
    // Takes the newest start first: after 0, 1 and 2 it tells 2, and if 3 is then started, 3 comes
    // before 1. There must be a started task left, because the last element is taken without a
    // check.
    std::pair<std::size_t, Outcome> wait() override {
        std::pair<std::size_t, Outcome> last = std::move(started_.back());
        started_.pop_back();
        return last;
    }

  private:
    int capacity_;
    std::function<Outcome(const Task &)> answer_;
    std::vector<std::pair<std::size_t, Outcome>> started_;
};

// Every line of the report as text, and each progress call, for comparing whole runs.
std::string toldOf(const Report &report, const std::vector<std::string> &progress) {
    std::ostringstream text;
    for (const CheckLine &l : report.lines) {
        // A line without a smallest case is written as -1, which cannot be mistaken for a case
        // since those count from 0.
        text << l.command << '|' << l.name << '|' << statusName(l.status) << '|' << l.cases << '|' << l.failures << '|'
             << l.unstarted << '|' << l.smallestCase.value_or(-1) << '|' << l.caseDescription << '|' << l.replay;
        for (const std::string &detail : l.details) {
            text << '|' << detail;
        }
        text << '\n';
    }
    for (const std::string &told : progress) {
        text << told << '\n';
    }
    return text.str();
}

TEST(ChildrenAtOnce, EndingInAnyOrderTellTheSameReportAndProgressInOrder) {
    Outcome harness{Outcome::Status::Harness, {}, "no child process: Resource temporarily unavailable"};
    // Many cases fail some check, each naming itself, so that which one is told as the
    // smallest and which details go with it depend on the cases' order if on anything.
    const auto caseOutcome = [&, tries = std::make_shared<std::map<int, int>>()](const Task &task) {
        const auto &args = task.workerArguments;
        const auto at = std::find(args.begin(), args.end(), "--case");
        if (at == args.end()) {
            return Outcome{Outcome::Status::Completed, task.work(), {}};
        }
        const int index = std::stoi(*(at + 1));
        // Holds for cases 3, 10, 17 and 24, the first time each is asked for. The count goes up
        // with the question, so the next try falls through to the answers below.
        if (index % 7 == 3 && (*tries)[index]++ == 0) {
            return harness;  // starts at the second try
        }
        // Holds for cases 5, 16 and 27. A crash leaves no verdict, so these cases add nothing to
        // the other checks.
        if (index % 11 == 5) {
            return Outcome{Outcome::Status::Crashed, {}, "signal 11 (Segmentation fault) in case " + *(at + 1)};
        }
        Verdict verdict;
        verdict.exercised.fill(true);
        // Ten of the thirty cases are multiples of 3, but 27 has crashed above, which leaves the
        // nine failures expected of the moves line. Case 9 also meets the next condition, as 9 % 4
        // is 1, and so carries two findings.
        if (index % 3 == 0) {
            verdict.findings.push_back({Check::Moves, "case " + *(at + 1) + " moved a point twice"});
        }
        if (index % 4 == 1) {
            verdict.findings.push_back({Check::Reporting, "case " + *(at + 1) + " left a block"});
        }
        return Outcome{Outcome::Status::Completed, encodeVerdict(verdict), {}};
    };
    // The options are the same for every run and only the children differ, so a difference in the
    // text can come from nothing but the order in which they end.
    const auto run = [&](Children &children) {
        std::vector<std::string> progress;
        Options options;
        options.module = QUORBEL_MODULE_PATH;
        options.runs = 30;
        options.seed = 5;
        options.only = "^Get";
        options.progress = [&](const std::string &command, int done, int total) {
            progress.push_back(command + " " + std::to_string(done) + "/" + std::to_string(total));
        };
        const Report report = validate(options, children);
        return toldOf(report, progress);
    };
    // With one child at a time the newest start is also the oldest, so the cases end in order and
    // this run can serve as the reference.
    LastEndsFirst one(1, caseOutcome);
    const std::string inOrder = run(one);
    // Cases 5, 16 and 27 crashed, so checked no moves.
    EXPECT_NE(inOrder.find("GetLength|moves|Failed|27|9|"), std::string::npos) << inOrder;
    EXPECT_NE(inOrder.find("GetAngle 30/30"), std::string::npos) << inOrder;
    // The commands are told one after the other: the last progress of GetLength comes before the
    // first of GetAngle.
    EXPECT_LT(inOrder.find("GetLength 30/30"), inOrder.find("GetAngle 1/30"));
    // 64 is more than the thirty cases of a command, so there a whole command fits into the
    // children running at once.
    for (const int capacity : {2, 8, 64}) {
        SCOPED_TRACE(capacity);
        LastEndsFirst scrambled(capacity, caseOutcome);
        EXPECT_EQ(run(scrambled), inOrder);
    }
}

#if !defined(_WIN32)
// The pool's children run side by side, each held to its own time limit, and each
// outcome comes back under its own task's id.
TEST(Pool, RunsChildrenSideBySideEachWithItsOwnLimit) {
    // Each of the first two waits for a byte from the other: they end only together.
    int toFirst[2];
    int toSecond[2];
    // Both pipes are opened before any child starts, since a child can use only descriptors that
    // it inherits.
    ASSERT_EQ(pipe(toFirst), 0);
    ASSERT_EQ(pipe(toSecond), 0);
    // Each side writes before it reads. One byte fits into the pipe's buffer, so the write does
    // not wait for the partner; if both read first, neither would ever go on. Run one after the
    // other, the first child would sit in its read until its limit.
    const auto meet = [](int in, int out, const char *said) {
        return [in, out, said] {
            char byte = 'x';
            if (write(out, &byte, 1) != 1 || read(in, &byte, 1) != 1) {
                return std::string("no meeting");
            }
            return std::string(said);
        };
    };
    // Far longer than the meeting needs, so a busy machine does not turn these tasks into
    // timeouts.
    const std::chrono::milliseconds limit{20000};
    // The third task never returns and has 300 ms where the others have 20 seconds, so it can end
    // in time only if the limit is its own. The fourth ends by a signal, which must be told as a
    // crash without disturbing the rest.
    const std::vector<Task> tasks = {
        {meet(toFirst[0], toSecond[1], "first"), {}, limit},
        {meet(toSecond[0], toFirst[1], "second"), {}, limit},
        {[] {
             for (;;) {
                 pause();
             }
             return std::string();
         },
         {},
         std::chrono::milliseconds(300)},
        {[]() -> std::string { std::abort(); }, {}, limit},
        {[] { return std::string("fourth"); }, {}, limit},
    };
    Pool pool(static_cast<int>(tasks.size()));
    EXPECT_EQ(pool.capacity(), 5);
    // Ids start at 100, so a pool that answered with a position in its own list instead of the
    // given id would be caught.
    for (std::size_t id = 0; id < tasks.size(); ++id) {
        pool.start(id + 100, tasks[id]);
    }
    // The parent closes its ends only after all starts: a child copies the descriptors when it is
    // forked, and closed ones would leave the first two nothing to meet over.
    for (const int fd : {toFirst[0], toFirst[1], toSecond[0], toSecond[1]}) {
        close(fd);
    }
    std::map<std::size_t, Outcome> ended;
    for (std::size_t k = 0; k < tasks.size(); ++k) {
        auto [id, outcome] = pool.wait();
        // The children end in no fixed order, so the outcomes are gathered by id. A failed
        // insertion means that an id was told twice.
        EXPECT_TRUE(ended.emplace(id, std::move(outcome)).second) << "told twice: " << id;
    }
    ASSERT_EQ(ended.size(), tasks.size());
    EXPECT_EQ(ended.at(100).output, "first");
    EXPECT_EQ(ended.at(101).output, "second");
    EXPECT_EQ(ended.at(102).status, Outcome::Status::Timeout);
    EXPECT_EQ(ended.at(102).detail, "no end after 300 ms");
    EXPECT_EQ(ended.at(103).status, Outcome::Status::Crashed);
    EXPECT_EQ(ended.at(104).status, Outcome::Status::Completed);
    EXPECT_EQ(ended.at(104).output, "fourth");
    // All five have been told by now. A further wait must throw, because there is no child left
    // whose end it could wait for.
    EXPECT_THROW(pool.wait(), std::logic_error) << "nothing runs";
    EXPECT_GE(usableCores(), 1);
}
#endif

TEST_F(ToldOutcomes, ALoadThatCouldNotStartLeavesEveryLoadCheckUnstarted) {
    const Report report =
        validateWith(Outcome{Outcome::Status::Harness, {}, "the worker could not be created (error 8)"},
                     [](int) { return clean(); });
    // The six lines are the checks of the load itself. It asserts the number first, so that the
    // loop below cannot pass over an empty report.
    ASSERT_EQ(report.lines.size(), 6u) << "no command is validated without a load";
    for (const CheckLine &l : report.lines) {
        SCOPED_TRACE(l.name);
        EXPECT_EQ(l.status, Status::Harness);
        EXPECT_EQ(l.failures, 0);
        // Every line repeats the reason, so each check explains itself when it is read alone.
        EXPECT_EQ(l.details, std::vector<std::string>{"loading could not be started: the worker could not be created "
                                                      "(error 8)"});
    }
    // As with a case, a load that never began is neither a failure of the module nor a pass.
    EXPECT_FALSE(report.moduleFailed());
    EXPECT_FALSE(report.passed());
    EXPECT_STREQ(statusName(Status::Harness), "Could not start");
}

TEST_F(ToldOutcomes, AnOnlyThatMatchesNoCommandNamesTheModulesCommands) {
    Options options;
    options.module = QUORBEL_MODULE_PATH;
    options.runs = 1;
    // Both names are misspelt on purpose, so the pattern is a valid expression that fits no
    // command.
    options.only = "^Get(Angel|Lenght)$";
    // Runs whatever it is given in this process, so the module is loaded here and no child is
    // needed.
    const Isolator inProcess = [](const std::function<std::string()> &work, const std::vector<std::string> &,
                                  std::chrono::milliseconds) {
        return Outcome{Outcome::Status::Completed, work(), {}};
    };
    try {
        validate(options, inProcess);
        // Reached only if validate returns. An exception of another type is not caught below and
        // fails the test by leaving it.
        ADD_FAILURE() << "no error";
    } catch (const NoCommandMatched &error) {
        const std::string message = error.what();
        EXPECT_TRUE(message.starts_with("--only: \"^Get(Angel|Lenght)$\" matches none")) << message;
        // The message has to list the real names, among them GetLength and GetAngle, so that a
        // reader can see the spelling that was meant.
        for (const char *command : {"SetQuorbel", "GetLength", "GetAngle", "MovPntCrvInterpPos"}) {
            EXPECT_NE(message.find(command), std::string::npos) << command << " in " << message;
        }
    }
}

}  // namespace
