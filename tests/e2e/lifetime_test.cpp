// The run's processes and the terminal when a run ends other than by its
// own keys: tavik runs on a pseudo-terminal of its own, as in a terminal
// window, and every process it started (the module, the interpreter, the
// user's command) must be gone soon after tavik is told to end or the
// module is killed, with the terminal given back: cooked modes, the normal
// screen, the cursor shown. The module's --screen-dump tells when it waits
// for a key and what its screen shows then.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fh {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Generous: the machine may be loaded. What is promised is well inside them.
constexpr milliseconds STEP_BOUND{10000};
constexpr milliseconds END_BOUND{10000};
constexpr milliseconds PROMPT_BACK_BOUND{5000};

constexpr int ROWS = 25;
constexpr int COLUMNS = 80;

std::string read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program's name and parent of a process, or false when it has gone
// (a zombie has gone too: nothing of it runs).
bool process(pid_t pid, std::string& name, pid_t& parent)
{
    std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 4 >= stat.size()) {
        return false;
    }
    name = stat.substr(open + 1, close - open - 1);
    char state = stat[close + 2];
    parent = static_cast<pid_t>(atoi(stat.c_str() + close + 4));
    return state != 'Z' && state != 'X';
}

bool running(pid_t pid)
{
    std::string name;
    pid_t parent = 0;
    return process(pid, name, parent);
}

// A hang-up sent to `pid` and not yet acted on: a process that still runs
// may only not have got round to ending.
bool hang_up_pending(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("SigPnd:") || line.starts_with("ShdPnd:")) {
            unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
            if (mask & (1ULL << (SIGHUP - 1))) {
                return true;
            }
        }
    }
    return false;
}

struct Process {
    pid_t pid;
    std::string name;
};

// Every running process below `root`, by name.
std::vector<Process> descendants(pid_t root)
{
    std::vector<std::pair<pid_t, Process>> all; // parent, process
    if (DIR* proc = opendir("/proc")) {
        while (dirent* e = readdir(proc)) {
            pid_t pid = static_cast<pid_t>(atoi(e->d_name));
            std::string name;
            pid_t parent = 0;
            if (pid > 0 && process(pid, name, parent)) {
                all.push_back({parent, {pid, name}});
            }
        }
        closedir(proc);
    }
    std::vector<Process> found;
    std::vector<pid_t> parents{root};
    while (!parents.empty()) {
        pid_t parent = parents.back();
        parents.pop_back();
        for (const auto& [p, child] : all) {
            if (p == parent) {
                found.push_back(child);
                parents.push_back(child.pid);
            }
        }
    }
    return found;
}

bool has(const std::vector<Process>& processes, const std::string& name)
{
    return std::any_of(processes.begin(), processes.end(), [&](const Process& p) { return p.name == name; });
}

// The terminal was given back: after the last switch to the alternate
// screen it was left, and after the last hiding of the cursor (and that
// switch) the cursor was shown.
bool screen_given_back(const std::string& output)
{
    size_t entered = output.rfind("\033[?1049h");
    size_t hidden = output.rfind("\033[?25l");
    size_t from = std::max(entered == std::string::npos ? 0 : entered, hidden == std::string::npos ? 0 : hidden);
    bool left = entered == std::string::npos || output.find("\033[?1049l", entered) != std::string::npos;
    return left && output.find("\033[?25h", from) != std::string::npos;
}

class LifetimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = make_temp_dir("fhlife");
        ASSERT_FALSE(dir.empty());
        std::filesystem::create_directories(dir + "/data");
        std::ofstream(dir + "/data/A.TXT") << "a\n";
        std::ofstream(dir + "/data/B.TXT") << "b\n";
    }
    void TearDown() override
    {
        end_run();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // Ends what a run left, so that the next one starts afresh.
    void end_run()
    {
        for (pid_t pid : to_end) {
            if (running(pid)) {
                kill(pid, SIGKILL);
            }
        }
        to_end.clear();
        if (tavik > 0 && status < 0) {
            kill(tavik, SIGKILL);
            waitpid(tavik, nullptr, 0);
        }
        tavik = -1;
        status = -1;
        for (int* fd : {&master, &slave}) {
            if (*fd >= 0) {
                close(*fd);
            }
            *fd = -1;
        }
        output.clear();
        std::filesystem::remove(dir + "/dump");
    }

    // tavik on a terminal of its own, at the data directory's file list.
    void start()
    {
        winsize size{};
        size.ws_row = ROWS;
        size.ws_col = COLUMNS;
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
        ASSERT_EQ(tcgetattr(slave, &cooked), 0);
        std::string program = FH_BIN_DIR "/tavik";
        std::vector<std::string> args = {program,         "--state-dir",   dir + "/state",
                                         "--drive",       "C=" + dir + "/data",
                                         "--cwd",         "C:\\",
                                         "--screen-dump", dir + "/dump",  "FH", "C:\\"};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        tavik = fork();
        ASSERT_GE(tavik, 0);
        if (tavik == 0) {
            close(master);
            if (login_tty(slave) != 0) {
                _exit(127);
            }
            setenv("TERM", "xterm", 1);
            setenv("LANG", "C.UTF-8", 1);
            unsetenv("LC_ALL");
            execv(argv[0], argv.data());
            _exit(127);
        }
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        ASSERT_TRUE(wait_for([&] { return shows("Folderhop: file manager"); })) << screen();
        type(" "); // the title waits for a key
        ASSERT_TRUE(wait_for([&] { return shows(" A.TXT ") && shows("F8=Exit"); })) << screen();
    }

    void type(const std::string& keys)
    {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }

    // Takes what tavik wrote on its terminal for up to `ms`.
    void pump(int ms)
    {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) {
            return;
        }
        char buffer[65536];
        ssize_t n = 0;
        while ((n = read(master, buffer, sizeof buffer)) > 0) {
            output.append(buffer, static_cast<size_t>(n));
        }
    }

    bool wait_for(const std::function<bool()>& done, milliseconds bound = STEP_BOUND)
    {
        auto deadline = Clock::now() + bound;
        while (!done()) {
            if (Clock::now() > deadline) {
                return false;
            }
            pump(10);
            reap();
        }
        return true;
    }

    void reap()
    {
        int s = 0;
        if (status < 0 && waitpid(tavik, &s, WNOHANG) == tavik) {
            status = s;
        }
    }

    // The module's screen at its last key wait, row by row.
    std::string screen()
    {
        std::string dump = read_text(dir + "/dump");
        size_t head = dump.find('\n');
        std::string text;
        for (size_t i = head == std::string::npos ? dump.size() : head + 1; i + 1 < dump.size(); i += 2) {
            text += dump[i];
            if ((i - head - 1) / 2 % COLUMNS == COLUMNS - 1) {
                text += '\n';
            }
        }
        return text;
    }
    bool shows(const std::string& text) { return screen().find(text) != std::string::npos; }

    void run_system_command(const std::string& line)
    {
        type(">");
        ASSERT_TRUE(wait_for([&] { return shows("System command ?"); })) << screen();
        type(line + "\r");
    }

    // Everything below tavik while `name` runs there.
    std::vector<Process> run_while(const std::string& name)
    {
        std::vector<Process> found;
        EXPECT_TRUE(wait_for([&] {
            found = descendants(tavik);
            return has(found, name);
        })) << "no " << name << " under tavik";
        for (const Process& p : found) {
            to_end.push_back(p.pid);
        }
        return found;
    }

    // tavik has ended, and so has every process in `run`.
    void expect_run_ended(const std::vector<Process>& run)
    {
        EXPECT_TRUE(wait_for([&] { return status >= 0; }, END_BOUND)) << "tavik is still running";
        EXPECT_TRUE(wait_for([&] { return std::none_of(run.begin(), run.end(),
                                                       [](const Process& p) { return running(p.pid); }); },
                             END_BOUND));
        for (const Process& p : run) {
            EXPECT_FALSE(running(p.pid)) << p.name << " (" << p.pid << ") outlived the run";
        }
        pump(100);
        EXPECT_TRUE(screen_given_back(output))
            << "the terminal's last bytes: " << ::testing::PrintToString(output.substr(output.size() - std::min<size_t>(output.size(), 120)));
        termios now{};
        ASSERT_EQ(tcgetattr(slave, &now), 0);
        EXPECT_EQ(now.c_lflag, cooked.c_lflag);
        EXPECT_EQ(now.c_iflag, cooked.c_iflag);
        EXPECT_EQ(now.c_oflag, cooked.c_oflag);
        EXPECT_TRUE(now.c_lflag & ICANON);
        EXPECT_TRUE(now.c_lflag & ECHO);
    }

    std::string dir;
    int master = -1, slave = -1;
    termios cooked{};
    pid_t tavik = -1;
    int status = -1; // tavik's wait status once it has ended
    std::string output;
    std::vector<pid_t> to_end; // ended by the test should the run leave them
};

TEST_F(LifetimeTest, ASignalToTavikEndsEveryProcessOfTheRunAndGivesTheTerminalBack)
{
    struct Row {
        const char* name;
        int signal;
        const char* command; // a system command running then, or null
        const char* runs;    // the program that shows the run is there
    };
    const Row rows[] = {
        {"SIGTERM at the file list", SIGTERM, nullptr, "fh"},
        {"SIGHUP at the file list", SIGHUP, nullptr, "fh"},
        {"SIGTERM during a system command", SIGTERM, "sleep 30", "sleep"},
        {"SIGHUP during a system command", SIGHUP, "sleep 30", "sleep"},
        {"SIGINT during a system command", SIGINT, "sleep 30", "sleep"},
        {"SIGTERM during a command that starts another", SIGTERM, "sh -c 'sleep 30; echo done'", "sleep"},
        // Nothing passed on: the module learns it from its parent-death
        // signal and gives the terminal back itself.
        {"SIGKILL during a system command", SIGKILL, "sleep 30", "sleep"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        end_run();
        ASSERT_NO_FATAL_FAILURE(start());
        if (row.command != nullptr) {
            ASSERT_NO_FATAL_FAILURE(run_system_command(row.command));
        }
        std::vector<Process> run = run_while(row.runs);
        EXPECT_TRUE(has(run, "fh"));
        ASSERT_EQ(kill(tavik, row.signal), 0);
        expect_run_ended(run);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == row.signal)
            << "tavik's wait status " << status;
    }
}

TEST_F(LifetimeTest, AModuleKilledOutrightLeavesTheTerminalToTavikToGiveBack)
{
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(run_system_command("sleep 30"));
    std::vector<Process> run = run_while("sleep");
    auto module = std::find_if(run.begin(), run.end(), [](const Process& p) { return p.name == "fh"; });
    ASSERT_NE(module, run.end());
    ASSERT_EQ(kill(module->pid, SIGKILL), 0);
    expect_run_ended(run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL) << "tavik's wait status " << status;
    EXPECT_NE(output.find("the module ended by signal 9"), std::string::npos);
}

// A run killed outright cannot remove its temporary directory; the next
// run removes it, and leaves alone the one of a run that still lives.
TEST_F(LifetimeTest, TheTemporaryDirectoryOfAKilledRunGoesWithTheNextRun)
{
    auto run_dirs = [&] {
        std::vector<std::string> found;
        for (const auto& e : std::filesystem::directory_iterator(dir + "/state")) {
            if (e.path().filename().string().starts_with("temp-")) {
                found.push_back(e.path().filename().string());
            }
        }
        return found;
    };
    auto headless_run = [&] {
        std::string command = FH_BIN_DIR "/tavik --state-dir " + dir + "/state --drive C=" + dir +
                              "/data --keys 'x<F8>' FH 'C:\\' >/dev/null 2>&1";
        int ended = system(command.c_str());
        EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 1) << ended; // F8's status
    };
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<std::string> live = run_dirs();
    ASSERT_EQ(live.size(), 1u);
    std::ofstream(dir + "/state/" + live[0] + "/FH.TMP") << "the live run's";
    headless_run();
    EXPECT_EQ(run_dirs(), live);
    std::vector<Process> run = descendants(tavik);
    kill(tavik, SIGKILL);
    for (const Process& p : run) {
        kill(p.pid, SIGKILL);
    }
    EXPECT_TRUE(wait_for([&] { return status >= 0; }, END_BOUND));
    EXPECT_TRUE(wait_for([&] { return std::none_of(run.begin(), run.end(),
                                                   [](const Process& p) { return running(p.pid); }); },
                         END_BOUND));
    EXPECT_EQ(run_dirs(), live); // nobody removed it
    headless_run();
    EXPECT_EQ(run_dirs(), std::vector<std::string>{});
}

TEST_F(LifetimeTest, ABackgroundWriterLeftByASystemCommandDoesNotHoldTheRun)
{
    // It writes on and on to the terminal it shares with the run, and keeps
    // doing so when the terminal hangs up.
    std::ofstream(dir + "/data/writer.sh") << "echo $$ > writer.pid\nwhile :; do echo x; done\n";
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(run_system_command("trap '' HUP; sh writer.sh &"));
    pid_t writer = 0;
    ASSERT_TRUE(wait_for([&] { return (writer = atoi(read_text(dir + "/data/writer.pid").c_str())) > 0; }));
    to_end.push_back(writer);
    auto started = Clock::now();
    EXPECT_TRUE(wait_for([&] { return shows("Press any key!"); }, PROMPT_BACK_BOUND))
        << "no \"Press any key!\" " << std::chrono::duration_cast<milliseconds>(Clock::now() - started).count()
        << " ms after the command ended";
    type("x");
    EXPECT_TRUE(wait_for([&] { return shows(" A.TXT ") && !shows("Press any key!"); })) << screen();
    EXPECT_TRUE(running(writer)) << "the user's background process was ended";
    kill(writer, SIGKILL);
    std::vector<Process> run = descendants(tavik);
    ASSERT_EQ(kill(tavik, SIGTERM), 0);
    expect_run_ended(run);
}

TEST_F(LifetimeTest, WhatAUserCommandLeavesInTheBackgroundOutlivesTheCommandAndTheRun)
{
    std::ofstream(dir + "/data/later.sh") << "sleep 100 > /dev/null 2>&1 &\necho $! > later.pid\n";
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(run_system_command("sh later.sh"));
    ASSERT_TRUE(wait_for([&] { return shows("Press any key!"); })) << screen();
    pid_t later = atoi(read_text(dir + "/data/later.pid").c_str());
    ASSERT_GT(later, 0);
    to_end.push_back(later);
    pump(300); // the terminal the command ran on is closed by now
    EXPECT_TRUE(running(later) && !hang_up_pending(later)) << "hung up with the command's terminal";
    std::vector<Process> run = descendants(tavik);
    ASSERT_EQ(kill(tavik, SIGTERM), 0);
    expect_run_ended(run);
    EXPECT_TRUE(running(later) && !hang_up_pending(later)) << "ended with the run";
}

} // namespace
} // namespace fh
