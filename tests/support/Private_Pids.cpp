#include "Private_Pids.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The namespace's first process runs the program; --kill-child ends it,
// and with it the whole namespace, when unshare goes.
const std::vector<std::string> UNSHARE = {"unshare", "--pid", "--fork", "--mount-proc", "--kill-child"};
// What gtest prints when the one test it ran passed.
constexpr const char* PASSED = "[  PASSED  ] 1 test.";
// The simulated bus of this process is not the copy's: it makes its own.
constexpr const char* UMOCKDEV_DIR = "UMOCKDEV_DIR=";

struct Finished {
    int status = -1;  // exit status, 128 + signal, or -1 when it could not be run
    std::string output;
};

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(&s[0]);
    result.push_back(nullptr);
    return result;
}

// Runs argv with this process's environment (less the simulated bus) and
// returns its standard output and error together. The child ends with
// this process, so that a test stopped from outside leaves nothing behind.
Finished run(std::vector<std::string> argv) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, UMOCKDEV_DIR, std::strlen(UMOCKDEV_DIR)) != 0) env.emplace_back(*e);
    std::vector<char*> args = pointers(argv), vars = pointers(env);
    Finished finished;
    int out[2];
    if (pipe(out) != 0) return finished;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        dup2(out[1], STDOUT_FILENO);
        dup2(out[1], STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        execvpe(args[0], args.data(), vars.data());
        constexpr char CANNOT_RUN[] = "cannot be run: ";
        (void)!write(STDERR_FILENO, CANNOT_RUN, sizeof CANNOT_RUN - 1);
        (void)!write(STDERR_FILENO, args[0], std::strlen(args[0]));
        _exit(127);
    }
    close(out[1]);
    if (child < 0) {
        close(out[0]);
        return finished;
    }
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) finished.output.append(buffer, size_t(n));
    close(out[0]);
    int raw = 0;
    while (waitpid(child, &raw, 0) < 0 && errno == EINTR) {
    }
    finished.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    return finished;
}

std::string this_program() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

// Empty when this system makes a private PID namespace; otherwise why not.
const std::string& refusal() {
    static const std::string why = [] {
        std::vector<std::string> probe = UNSHARE;
        probe.push_back("true");
        const Finished finished = run(probe);
        if (finished.status == 0) return std::string();
        return "unshare exited with " + std::to_string(finished.status) + ": " + finished.output;
    }();
    return why;
}

}  // namespace

bool Private_Pids::inside() { return getpid() == 1; }

void Private_Pids::run_inside() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!refusal().empty())
        GTEST_SKIP() << "This test ends processes by name and runs only where it sees no process but its own, in a "
                        "PID namespace of its own, which this system does not allow ("
                     << refusal() << ")";
    const std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::vector<std::string> argv = UNSHARE;
    argv.push_back(this_program());
    argv.push_back("--gtest_filter=" + name);
    const Finished finished = run(argv);
    // Set apart from this run's own lines, which the test runner reads.
    for (size_t at = 0; at < finished.output.size();) {
        const size_t end = std::min(finished.output.find('\n', at), finished.output.size());
        std::printf("  | %s\n", finished.output.substr(at, end - at).c_str());
        at = end + 1;
    }
    std::fflush(stdout);
    EXPECT_EQ(finished.status, 0) << "in a PID namespace of its own";
    EXPECT_NE(finished.output.find(PASSED), std::string::npos) << "in a PID namespace of its own: did not pass";
}
