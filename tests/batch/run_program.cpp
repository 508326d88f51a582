/*
 * Starts the batch executable as a child process with standard output and error redirected to
 * files in a TempTree, then reads those files back. Each platform has its own spawnAndWait, which
 * passes the arguments on, waits for the child to end and returns its exit status. runBatchProgram
 * reads the files only after that wait, so they hold all the child wrote. A child that cannot be
 * started ends in std::runtime_error, not in a status.
 */
#include "tests/batch/run_program.h"

#include "tests/support/temp_tree.h"
#include "text/utf8.h"

#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#endif

namespace fennotra::testing {

#ifdef _WIN32

namespace {

// Quoted for CommandLineToArgvW; the tests' arguments hold no quotes and
// end in no backslash.
std::wstring commandLine(const std::wstring& program, const std::vector<std::string>& arguments) {
    std::wstring line = L"\"" + program + L"\"";
    for (const std::string& argument : arguments) {
        const std::u16string wide = text::fromUtf8(argument);
        // The quotes keep an empty argument as one of its own: {"copy", ""} adds "copy" "" to the
        // line. wchar_t is 16 bits here, so the UTF-16 units carry over one by one.
        line += L" \"" + std::wstring(wide.begin(), wide.end()) + L"\"";
    }
    return line;
}

// The program is built beside the test (see CMakeLists.txt).
std::wstring programPath() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring path(self, length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + L"fennotra-batch.exe";
}

HANDLE inheritableFile(const std::filesystem::path& file) {
    // TRUE makes the handle inheritable; without it the child could not write through it.
    SECURITY_ATTRIBUTES security{sizeof security, nullptr, TRUE};
    return CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &security, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

int spawnAndWait(const std::vector<std::string>& arguments, const TempTree& streams,
                 const std::filesystem::path& workingFolder) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = inheritableFile(streams.path("out"));
    startup.hStdError = inheritableFile(streams.path("err"));
    // A local, writable string, because CreateProcessW may change the command line it is given.
    std::wstring line = commandLine(programPath(), arguments);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       workingFolder.empty() ? nullptr : workingFolder.c_str(), &startup, &process);
    // The child has its own inherited handles by now. Closing ours before the check covers a
    // failed start too.
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    if (!started)
        throw std::runtime_error("cannot start fennotra-batch.exe");
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}

} // namespace

#else

std::vector<char*> spawnArguments(const std::string& program,
                                  const std::vector<std::string>& arguments) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

namespace {

int spawnAndWait(const std::vector<std::string>& arguments, const TempTree& streams,
                 const std::filesystem::path& workingFolder) {
    const std::string program = FENNOTRA_BATCH_PROGRAM;
    std::vector<char*> argv = spawnArguments(program, arguments);

    const std::string out = streams.path("out").string();
    const std::string err = streams.path("err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order added, so the output files open before the folder
    // changes and relative paths still mean the test's folder.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    pid_t child = 0;
    // posix_spawn returns the error number itself and does not report through errno.
    const int failed =
        posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        throw std::runtime_error("cannot start " + program);
    int status = 0;
    // A signal can interrupt the wait with EINTR while the child still runs, so only other errors
    // give up.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // A child ended by a signal has no exit code; -1 lies outside the 0 to 255 a normal exit
    // gives.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

#endif

ProgramRun runBatchProgram(const std::vector<std::string>& arguments,
                           const std::filesystem::path& workingFolder) {
    const TempTree streams;
    ProgramRun run;
    run.status = spawnAndWait(arguments, streams, workingFolder);
    run.out = readBytes(streams.path("out"));
    run.err = readBytes(streams.path("err"));
    return run;
}

} // namespace fennotra::testing
