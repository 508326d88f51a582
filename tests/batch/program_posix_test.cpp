// What only a POSIX system shows: names that are not UTF-8, and a terminal on
// standard error.
#include "fs/fs.h"
#include "listfile/listfile.h"
#include "tests/batch/run_program.h"
#include "tests/support/temp_tree.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fennotra::testing {
namespace {

namespace stdfs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// Byte 0xE9 (é in Latin-1) on its own is not UTF-8.
const std::string kLatin1Name = "caf\xE9.jpg";

TEST(BatchProgramPosix, namesThatAreNotUtf8AreWrittenAsTheirOwnBytes) {
    const TempTree tree;
    const std::string source = tree.write("src/" + kLatin1Name, "data").string();
    tree.write("list.txt", source + "\n");
    const std::string folder = tree.mkdir("out\xE9").string();

    const ProgramRun run = runBatchProgram({"copy", tree.path("list.txt").string(), folder});

    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "OK - file: " + source + " copied to " + folder + "/" + kLatin1Name + "\n");
    EXPECT_EQ(readBytes(folder + "/" + kLatin1Name), "data");
}

constexpr unsigned short kTerminalColumns = 50;

// Runs the program with standard error on a terminal and standard output in
// a file; returns what the terminal showed.
std::string terminalShows(const std::vector<std::string>& arguments, const std::string& outFile,
                          int& status) {
    int terminal = -1, device = -1;
    winsize size{};
    size.ws_col = kTerminalColumns;
    size.ws_row = 24;
    if (openpty(&terminal, &device, nullptr, nullptr, &size) != 0)
        throw std::runtime_error("openpty failed");
    const std::string program = FENNOTRA_BATCH_PROGRAM;
    std::vector<char*> argv = spawnArguments(program, arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, device, 2);
    posix_spawn_file_actions_addclose(&actions, terminal);
    pid_t child = 0;
    const int failed =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(device);
    if (failed != 0)
        throw std::runtime_error("cannot start the program");
    // Read until the terminal's far end is closed (EIO once the child is gone).
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR);)
        if (n > 0)
            shown.append(buffer, static_cast<std::size_t>(n));
    close(terminal);
    waitpid(child, &status, 0);
    return shown;
}

TEST(BatchProgramPosix, progressBarOnlyOnATerminal) {
    const TempTree tree;
    const std::string a = tree.write("src/a.jpg", "a").string();
    const std::string b = tree.write("src/b.jpg", "b").string();
    tree.write("list.txt", a + "\n" + b + "\n");
    tree.mkdir("out");
    int status = -1;

    const std::string shown =
        terminalShows({"copy", tree.path("list.txt").string(), tree.path("out").string()},
                      tree.path("stdout").string(), status);

    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The full bar as wide as the terminal but its last column, then taken off
    // its line before the summary.
    const std::string full = "[" + std::string(kTerminalColumns - 8, '#') + "]  2/2";
    ASSERT_EQ(full.size(), kTerminalColumns - 1u);
    EXPECT_THAT(shown, HasSubstr("\r" + full));
    EXPECT_THAT(shown, EndsWith("  \rfennotra-batch: 2 OK, 0 ERROR\r\n"));
    const std::string out = readBytes(tree.path("stdout"));
    EXPECT_THAT(out, Not(HasSubstr("[")));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
}

// Runs `command` in bash in `folder`; what it writes goes to files there.
ProgramRun runInShell(const std::string& command, const stdfs::path& folder) {
    const std::string line =
        "cd '" + folder.string() + "' && { " + command + "; } >stdout 2>stderr";
    const int status = std::system(("bash -c \"" + line + "\"").c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readBytes(folder / "stdout"),
            readBytes(folder / "stderr")};
}

// LIST as standard input or a pipe, which the window refuses, is read to its
// end: through a shell, as scripts give it.
TEST(BatchProgramPosix, standardInputAndPipesAreLists) {
    const TempTree tree;
    const std::string a = tree.write("src/a.jpg", "a").string();
    const std::string program = FENNOTRA_BATCH_PROGRAM;
    const std::string lines = "printf '%s\\\\n' '" + a + "'";
    const std::string commands[] = {
        lines + " | '" + program + "' copy - out",
        lines + " | '" + program + "' copy /dev/stdin out",
        "'" + program + "' copy <(" + lines + ") out",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        stdfs::remove_all(tree.path("out"));
        tree.mkdir("out");
        const ProgramRun run = runInShell(command, tree.root());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "OK - file: " + a + " copied to out/a.jpg\n");
        EXPECT_EQ(readBytes(tree.path("out/a.jpg")), "a");
    }
}

// Many small pictures under a long folder name, so that their result lines
// soon fill a pipe; the list names them in order.
std::vector<std::string> writePictures(const TempTree& tree, int count) {
    std::vector<std::string> sources;
    std::string list;
    const std::string folder = "src/" + std::string(120, 'f') + "/";
    for (int i = 0; i < count; ++i) {
        sources.push_back(
            tree.write(folder + "p" + std::to_string(i) + ".jpg", "picture " + std::to_string(i))
                .string());
        list += sources.back() + "\n";
    }
    tree.write("list.txt", list);
    return sources;
}

// The program with standard output a pipe of the smallest size, whose read
// end comes back, standard error in `errFile`, and SIGPIPE at its default,
// as a shell starts it.
pid_t startWithOutputPipe(const std::vector<std::string>& arguments, const std::string& errFile,
                          int& readEnd) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    fcntl(ends[1], F_SETPIPE_SZ, 4096);
    const std::string program = FENNOTRA_BATCH_PROGRAM;
    std::vector<char*> argv = spawnArguments(program, arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t child = 0;
    const int failed =
        posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[1]);
    if (failed != 0)
        throw std::runtime_error("cannot start the program");
    readEnd = ends[0];
    return child;
}

// Reads `fd` to its end, or to the end of its first line; then closes it.
std::string readAndClose(int fd, bool firstLineOnly = false) {
    std::string read;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        read.append(buffer, static_cast<std::size_t>(n));
        if (firstLineOnly && read.find('\n') != std::string::npos)
            break;
    }
    close(fd);
    return read;
}

int waitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// What the result lines name as done: the copies' destinations or the
// deleted files. Every line must be OK.
std::set<std::string> namedAsDone(const std::string& out) {
    std::set<std::string> done;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.starts_with("OK - file: ")) << line;
        if (const std::size_t to = line.find(" copied to "); to != std::string::npos)
            done.insert(line.substr(to + std::string(" copied to ").size()));
        else if (line.ends_with(" deleted"))
            done.insert(line.substr(11, line.size() - 11 - std::string(" deleted").size()));
    }
    return done;
}

// A signal during a run stops it in order: what was done has its line and
// what has a line was done, no copy is left half made, and the status is
// 128 + the signal's. The pipe on standard output is read only after the
// signal, so the run cannot have ended before it: it waits for its reader.
TEST(BatchProgramPosix, aSignalStopsTheRunWithALineForEveryFileDone) {
    constexpr int kCount = 1000;
    const struct {
        const char* command;
        int signal;
    } cases[] = {{"copy", SIGINT}, {"delete", SIGTERM}, {"copy", SIGHUP}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " stopped by " + strsignal(c.signal));
        const TempTree tree;
        const std::vector<std::string> sources = writePictures(tree, kCount);
        const std::string out = tree.mkdir("out").string();
        const bool copy = std::string(c.command) == "copy";
        std::vector<std::string> arguments = {c.command, tree.path("list.txt").string()};
        if (copy)
            arguments.push_back(out);
        else
            arguments.push_back("--yes");
        int output = -1;
        const pid_t child = startWithOutputPipe(arguments, tree.path("stderr").string(), output);

        // Under way: the first copy's file is there, or the first file gone.
        const auto started = [&] {
            return copy ? !stdfs::is_empty(out) : !stdfs::exists(sources[0]);
        };
        int early = 0;
        while (!started() && waitpid(child, &early, WNOHANG) == 0)
            usleep(1000);
        ASSERT_TRUE(started()) << "the program ended before its run began";
        kill(child, c.signal);
        const std::set<std::string> done = namedAsDone(readAndClose(output));
        const int status = waitFor(child);

        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
        EXPECT_THAT(readBytes(tree.path("stderr")),
                    HasSubstr(std::string("stopped by SIG") + sigabbrev_np(c.signal)));
        if (copy) {
            std::set<std::string> there;
            for (const auto& file : stdfs::directory_iterator(out))
                there.insert(file.path().string());
            EXPECT_EQ(there, done); // no temporary left either: it would have no line
            for (int i = 0; i < kCount; ++i) {
                const std::string copied = out + "/p" + std::to_string(i) + ".jpg";
                if (there.contains(copied)) {
                    ASSERT_EQ(readBytes(copied), "picture " + std::to_string(i)) << copied;
                }
            }
        } else {
            for (const std::string& source : sources)
                ASSERT_EQ(stdfs::exists(source), !done.contains(source)) << source;
        }
    }
}

// A reader of standard output that goes away (`| head -1`) stops the run in
// order: it does not go on over the whole list, and the status says the
// report was lost (141, as for a program SIGPIPE ends). The pipe holds
// little, so the run waits for its reader long before its end. A copy's
// line comes once it is read back, after every copy is made: the reader
// that takes a line first reads a run that does not read back.
TEST(BatchProgramPosix, aReaderThatGoesAwayStopsTheRun) {
    constexpr int kCount = 1000;
    for (const bool readsALine : {false, true}) {
        SCOPED_TRACE(readsALine ? "reader closes after the first line" : "reader gone at start");
        const TempTree tree;
        writePictures(tree, kCount);
        const std::string out = tree.mkdir("out").string();
        int output = -1;
        std::vector<std::string> arguments{"copy", tree.path("list.txt").string(), out};
        if (readsALine)
            arguments.push_back("--no-verify");
        const pid_t child =
            startWithOutputPipe(arguments, tree.path("stderr").string(), output);
        if (readsALine)
            EXPECT_THAT(readAndClose(output, true), HasSubstr("OK - file: "));
        else
            close(output);
        const int status = waitFor(child);

        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 141);
        EXPECT_THAT(readBytes(tree.path("stderr")),
                    HasSubstr("standard output's reader went away; the run stopped early"));
        std::size_t copies = 0;
        for (const auto& file : stdfs::directory_iterator(out)) {
            EXPECT_FALSE(file.path().filename().string().starts_with(".")) << file.path();
            ++copies;
        }
        EXPECT_LT(copies, kCount / 4u);
    }
}

// Runs the program with the descriptors in `closed` closed, and the rest of
// 1 and 2 in files; the exit status.
int runWithClosed(const std::vector<std::string>& arguments, const std::vector<int>& closed,
                  const TempTree& streams) {
    const std::string program = FENNOTRA_BATCH_PROGRAM;
    std::vector<char*> argv = spawnArguments(program, arguments);
    const std::string files[] = {"/dev/null", streams.path("stdout").string(),
                                 streams.path("stderr").string()};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd) {
        if (std::find(closed.begin(), closed.end(), fd) != closed.end())
            posix_spawn_file_actions_addclose(&actions, fd);
        else
            posix_spawn_file_actions_addopen(&actions, fd, files[fd].c_str(),
                                             fd == 0 ? O_RDONLY : O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
    }
    pid_t child = 0;
    const int failed =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start the program");
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A copy opened while standard output is closed takes its number; the result
// lines must not go into it. Whether a line meets a copy is a matter of
// timing, so many copies run at once, and each set of closed streams.
TEST(BatchProgramPosix, closedStandardStreamsLeaveEveryCopyEqualToItsSource) {
    const TempTree tree;
    std::string list;
    std::vector<std::string> names;
    for (int i = 0; i < 500; ++i) {
        names.push_back("p" + std::to_string(i) + ".jpg");
        list += tree.write("src/" + names.back(), "picture " + std::to_string(i)).string() + "\n";
    }
    tree.write("list.txt", list);
    const struct {
        const char* label;
        std::vector<int> closed;
    } cases[] = {{"standard output", {1}}, {"output and error", {1, 2}}, {"all three", {0, 1, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(tree.path("out"));
        tree.mkdir("out");

        const int status = runWithClosed(
            {"--jobs", "4", "copy", tree.path("list.txt").string(), tree.path("out").string()},
            c.closed, tree);

        EXPECT_EQ(status, 1);
        for (int i = 0; i < 500; ++i) {
            const std::string copy = readBytes(tree.path("out/" + names[i]));
            ASSERT_TRUE(copy == "picture " + std::to_string(i))
                << names[i] << " holds " << copy.size() << " bytes";
        }
        if (c.closed == std::vector<int>{1}) {
            EXPECT_THAT(readBytes(tree.path("stderr")),
                        HasSubstr("could not all be written to standard output"));
        }
    }
}

TEST(BatchProgramPosix, helpAndVersionFailWhenTheirTextCannotBeWritten) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const TempTree tree;
        const std::string program = FENNOTRA_BATCH_PROGRAM;
        const std::string command =
            "'" + program + "' " + option + " >/dev/full 2>'" + tree.path("stderr").string() + "'";

        const int status = std::system(command.c_str());

        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_THAT(readBytes(tree.path("stderr")),
                    HasSubstr("standard output could not be written"));
    }
}

} // namespace
} // namespace fennotra::testing
