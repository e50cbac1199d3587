// quorbel-host on Windows, under Wine: targets compared by name as the file system compares
// names (without regard to case, a short name as its long one), and device names refused,
// each before the command runs and before anything is written.
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tool_fixture.h"

namespace {

using quorbel::cli::test::Outcome;
using quorbel::cli::test::slurp;
namespace fs = std::filesystem;

// A message as the tool writes it to a console or a file: the line ending Windows' own.
std::string lines(std::string text) {
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
    return text;
}

class WindowsNames : public quorbel::cli::test::ScratchTest {
  protected:
    WindowsNames() : ScratchTest("quorbel-windows-") {}

    void SetUp() override {
        ScratchTest::SetUp();
        fs::create_directory(work());
    }

    // Where the runs work, apart from the files that catch their output.
    fs::path work() const { return directory_ / "work"; }

    // Runs the tool in work(), standard input empty, its output caught in files.
    Outcome host(const std::vector<std::wstring> &arguments) const {
        std::wstring line = quoted(fs::path(QUORBEL_HOST_PATH).wstring());
        for (const std::wstring &argument : arguments) {
            line += L" " + quoted(argument);
        }
        const fs::path out = directory_ / "stdout";
        const fs::path err = directory_ / "stderr";
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        const auto open = [&inherited](const wchar_t *path, DWORD access, DWORD disposition) {
            return CreateFileW(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = open(L"NUL", GENERIC_READ, OPEN_EXISTING);
        startup.hStdOutput = open(out.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
        startup.hStdError = open(err.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
        PROCESS_INFORMATION process{};
        const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, work().c_str(),
                                            &startup, &process);
        for (const HANDLE handle : {startup.hStdInput, startup.hStdOutput, startup.hStdError}) {
            CloseHandle(handle);
        }
        if (started == 0) {
            return {-1, "", "the tool did not start: Windows error " + std::to_string(GetLastError())};
        }
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 0;
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hProcess);
        CloseHandle(process.hThread);
        return {static_cast<int>(status), lines(slurp(out)), lines(slurp(err))};
    }

    // A run of SetQuorbel that moves one point, writing what `targets` name.
    Outcome run(const std::vector<std::wstring> &targets) const {
        std::vector<std::wstring> arguments = {L"run",      L"SetQuorbel", L"--mesh",  mesh().wstring(),
                                               L"--select", L"0,1",        L"--panel", L"set:Length=3"};
        arguments.insert(arguments.end(), targets.begin(), targets.end());
        return host(arguments);
    }

    // Every file and folder in work(), as "name=bytes" or "name/", in order.
    std::string contents() const {
        std::vector<std::string> entries;
        for (const fs::directory_entry &entry : fs::recursive_directory_iterator(work())) {
            const std::string name = fs::relative(entry.path(), work()).generic_string();
            entries.push_back(entry.is_directory() ? name + "/" : name + "=" + slurp(entry.path()));
        }
        std::sort(entries.begin(), entries.end());
        std::string list;
        for (const std::string &entry : entries) {
            list += entry + "\n";
        }
        return list;
    }

    static fs::path mesh() { return fs::path(QUORBEL_EXAMPLES_DIR) / "corner.obj"; }

  private:
    // No argument of these tests holds a quote or ends in a backslash.
    static std::wstring quoted(const std::wstring &argument) { return L"\"" + argument + L"\""; }
};

// Two targets whose names differ only in case, in a folder's name or by a folder's short
// name are one file: refused, whether it is there already or not, and nothing written.
TEST_F(WindowsNames, TargetsThatAreOneFileByNameAreRefused) {
    fs::create_directory(work() / "sub");
    fs::create_directory(work() / "a long folder name");
    std::wstring shortName(MAX_PATH, L'\0');
    const DWORD length =
        GetShortPathNameW((work() / "a long folder name").c_str(), shortName.data(), static_cast<DWORD>(MAX_PATH));
    ASSERT_GT(length, 0u);
    shortName.resize(length);
    const std::wstring shortFolder = fs::path(shortName).filename().wstring();
    ASSERT_NE(shortFolder, L"a long folder name");
    const struct {
        std::vector<std::wstring> targets;
        std::wstring first;  // the file of the first target, made for the second pass
        const char *message;
    } rows[] = {
        {{L"--svg", L"out.svg", L"--json=OUT.svg"}, L"out.svg", "--svg and --json both name OUT.svg"},
        {{L"--output", L"o6.obj", L"--svg", L"O6.OBJ"}, L"o6.obj", "--svg and --output both name o6.obj"},
        {{L"--svg", L"sub/p.svg", L"--json=SUB/P.svg"}, L"sub/p.svg", "--svg and --json both name SUB/P.svg"},
        // Beyond ASCII, by the system's rule.
        {{L"--svg", L"\u00C4rger.svg", L"--json=\u00E4rger.svg"}, L"\u00C4rger.svg", nullptr},
        {{L"--svg", L"a long folder name/p.svg", L"--json=" + shortFolder + L"/p.svg"},
         L"a long folder name/p.svg",
         nullptr},
    };
    for (const bool present : {false, true}) {
        for (const auto &row : rows) {
            SCOPED_TRACE(fs::path(row.first).string() + (present ? ", there before" : ", not there"));
            if (present) {
                std::ofstream(work() / row.first, std::ios::binary) << "before\n";
            }
            const std::string before = contents();
            const Outcome outcome = run(row.targets);
            EXPECT_EQ(outcome.status, 1) << outcome.err;
            EXPECT_EQ(outcome.out, "");
            if (row.message != nullptr) {
                EXPECT_EQ(outcome.err, std::string("quorbel-host: ") + row.message + "\n");
            } else {
                EXPECT_NE(outcome.err.find(" both name "), std::string::npos) << outcome.err;
            }
            EXPECT_EQ(contents(), before);
            fs::remove(work() / row.first);
        }
    }
}

// A device name is refused before the command runs, naming the option: nothing printed as
// moved, and no file made. Names that only look like one are written.
TEST_F(WindowsNames, DeviceNamesAreRefusedBeforeTheRun) {
    const struct {
        std::wstring option;
        std::wstring name;
    } rows[] = {
        {L"--svg", L"NUL"},        {L"--svg", L"CON"},      {L"--output", L"nul.obj"},    {L"--output", L"AUX.obj"},
        {L"--svg", L"Aux.svg"},    {L"--svg", L"COM1.txt"}, {L"--svg", L"con .svg"},      {L"--svg", L"LPT9.svg"},
        {L"--json=", L"PRN.json"}, {L"--svg", L"nul."},     {L"--svg", L"COM\u00B9.svg"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(fs::path(row.option + row.name).string());
        const bool joined = row.option.back() == L'=';
        const Outcome outcome = run(joined ? std::vector<std::wstring>{row.option + row.name}
                                           : std::vector<std::wstring>{row.option, row.name});
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        const std::string option = fs::path(joined ? row.option.substr(0, row.option.size() - 1) : row.option).string();
        EXPECT_EQ(outcome.err, "quorbel-host: " + option + ": " + fs::path(row.name).string() +
                                   " is a Windows device name, not a file: give another name\n");
        EXPECT_EQ(contents(), "");
    }

    const Outcome inFolder = run({L"--svg", L"sub/nul.svg"});
    EXPECT_EQ(inFolder.status, 1);
    EXPECT_EQ(inFolder.out, "");
    EXPECT_EQ(inFolder.err,
              "quorbel-host: --svg: sub/nul.svg: nul.svg is a Windows device name, not a file: give another name\n");
    EXPECT_EQ(contents(), "");

    const Outcome alike = run({L"--svg", L"nulled.svg", L"--output", L"COM10.obj"});
    EXPECT_EQ(alike.status, 0) << alike.err;
    EXPECT_EQ(alike.out, "1 point moved\n");
    EXPECT_TRUE(fs::is_regular_file(work() / "nulled.svg"));
    EXPECT_TRUE(fs::is_regular_file(work() / "COM10.obj"));
}

// The demo's folder is refused as a device name before it is made, or any part of it.
TEST_F(WindowsNames, ADemoFolderNamedAsADeviceIsRefused) {
    const struct {
        std::wstring folder;
        const char *message;
    } rows[] = {
        {L"NUL", "NUL is a Windows device name, not a folder"},
        {L"pictures.d/aux/svg", "pictures.d/aux/svg: aux is a Windows device name, not a folder"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(fs::path(row.folder).string());
        const Outcome outcome = host({L"demo", L"--out", row.folder});
        EXPECT_EQ(outcome.status, 1) << outcome.err;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, std::string("quorbel-host: --out: ") + row.message + ": give another name\n");
        EXPECT_EQ(contents(), "");
    }
}

}  // namespace
