// Ending the DAW's display process, found by its image name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Console_Record.h"
#include "Test_Window.h"
#include "platform/Util.h"

namespace {

// How long the destructor and exit_code wait for a process to end, in milliseconds.
constexpr DWORD EXIT_WAIT_MS = 5000;

std::wstring own_folder() {
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring p(path, n);
    // The test program's own folder, where win_sleeper.exe is expected: everything after the last
    // slash or backslash is cut off.
    return p.substr(0, p.find_last_of(L"\\/"));
}

// A copy of the sleeper program under a chosen image name, in a folder of
// its own, started and running; killed and removed at the end.
class Named_Process {
public:
    explicit Named_Process(const std::wstring& name) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id and a running count make each folder distinct, so two copies under one
        // image name can run side by side.
        folder = std::wstring(temp) + L"zem_process_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(++count);
        CreateDirectoryW(folder.c_str(), nullptr);
        program = folder + L"\\" + name;
        // When the copy fails, info stays zeroed, so started() is false and the destructor
        // terminates nothing.
        if (!CopyFileW((own_folder() + L"\\win_sleeper.exe").c_str(), program.c_str(), FALSE)) return;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring command = L"\"" + program + L"\"";
        // The command line goes in as a writable buffer, since CreateProcessW may change it; the
        // quoted path is its only word.
        if (CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &si, &info)) {
            CloseHandle(info.hThread);
        } else {
            info.hProcess = nullptr;
        }
    }
    ~Named_Process() {
        if (info.hProcess) {
            // Ends the copy whatever its state and waits, so the image file is no longer in use
            // when it is deleted.
            TerminateProcess(info.hProcess, 1);
            WaitForSingleObject(info.hProcess, EXIT_WAIT_MS);
            CloseHandle(info.hProcess);
        }
        DeleteFileW(program.c_str());
        RemoveDirectoryW(folder.c_str());
    }
    Named_Process(const Named_Process&) = delete;
    Named_Process& operator=(const Named_Process&) = delete;

    bool started() const { return info.hProcess != nullptr; }
    // A zero timeout only asks: WAIT_TIMEOUT means the process has not ended yet.
    bool is_running() const { return WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT; }
    // Waits for the end; the exit code, or STILL_ACTIVE when it did not end.
    DWORD exit_code() const {
        WaitForSingleObject(info.hProcess, EXIT_WAIT_MS);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }

private:
    static int count;
    std::wstring folder;
    std::wstring program;
    PROCESS_INFORMATION info{};
};

int Named_Process::count = 0;

// The exit code of a process the kill ended; the destructor's TerminateProcess uses 1, so the two
// can be told apart.
constexpr DWORD ENDED_BY_KILL = 9;

TEST(WinKillDisplayProcessTest, NoneRunningGivesFalse) { EXPECT_FALSE(Util::kill_live_p2_process()); }

TEST(WinKillDisplayProcessTest, OfTwoOnlyTheFirstIsEnded) {
    Named_Process first(L"Push2DisplayProcess.exe");
    Named_Process second(L"Push2DisplayProcess.exe");
    ASSERT_TRUE(first.started() && second.started());
    clear_console();

    EXPECT_TRUE(Util::kill_live_p2_process());
    Test_Window::pump(100);
    // One call ends exactly one of the two, whichever it finds; after the pump one runs and one
    // does not.
    EXPECT_NE(first.is_running(), second.is_running());

    EXPECT_TRUE(Util::kill_live_p2_process());
    EXPECT_EQ(first.exit_code(), ENDED_BY_KILL);
    EXPECT_EQ(second.exit_code(), ENDED_BY_KILL);

    // With both gone nothing is left to end, and none of the three calls wrote an error line.
    EXPECT_FALSE(Util::kill_live_p2_process());
    EXPECT_TRUE(console_errors().empty());
}

TEST(WinKillDisplayProcessTest, OtherNamesAreLeftRunning) {
    // Differing case, an upper-case extension, an extra character and no extension: none of these
    // is the image name the kill looks for.
    const wchar_t* names[] = {L"push2displayprocess.exe", L"Push2DisplayProcess.EXE", L"Push2DisplayProcess2.exe",
                              L"Push2DisplayProcess"};
    for (const wchar_t* name : names) {
        Named_Process p(name);
        ASSERT_TRUE(p.started());
        EXPECT_FALSE(Util::kill_live_p2_process());
        EXPECT_TRUE(p.is_running());
    }
}

}  // namespace
