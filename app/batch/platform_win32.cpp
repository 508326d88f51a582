// Windows side of the command-line program: the UTF-16 command line, binary
// standard streams and the wide console output.
#include "app/batch/platform.h"
#include "fs/fs.h"
#include "text/utf8.h"
#include "text/wide.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <mutex>
// shellapi.h needs the types windows.h declares.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

namespace fennotra::batch {

namespace {

HANDLE handleOf(std::FILE* file) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

// _isatty() is true for the NUL device too; only a console has a console mode.
bool isConsole(std::FILE* file) {
    DWORD mode = 0;
    return GetConsoleMode(handleOf(file), &mode) != 0;
}

// Frees the array CommandLineToArgvW made.
struct LocalMemory {
    HLOCAL memory;
    ~LocalMemory() { LocalFree(memory); }
};

} // namespace

ConsoleStream::ConsoleStream(std::FILE* file) : file_(file), terminal_(isConsole(file)) {}

std::size_t ConsoleStream::columns() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!terminal_ || !GetConsoleScreenBufferInfo(handleOf(file_), &info))
        return 0;
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

void ConsoleStream::write(std::string_view bytes) {
    if (!terminal_) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
            noteFailure();
        return;
    }
    std::fflush(file_);
    const std::u16string wide = text::fromUtf8(bytes);
    DWORD written = 0;
    WriteConsoleW(handleOf(file_), wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

void ConsoleStream::flush() {
    if (std::fflush(file_) != 0)
        noteFailure();
}

// The C library tells a pipe whose reader has gone (ERROR_NO_DATA) as EPIPE.
void ConsoleStream::noteFailure() {
    if (errno == EPIPE)
        readerGone_ = true;
}

void ConsoleStream::lookForReader() {}

namespace {

// The console calls its handlers on a thread of its own, so the callback may
// wake the run directly.
std::mutex stopMutex;
std::function<void()> stopCallback;
std::atomic<DWORD> stopEvent{0};
std::atomic<bool> stopAsked{false};

BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    if (stopAsked.exchange(true))
        return FALSE; // the second: the default handler ends the program
    stopEvent = event;
    const std::lock_guard lock(stopMutex);
    if (stopCallback)
        stopCallback();
    return TRUE;
}

} // namespace

struct StopRequests::Watch {};

StopRequests::StopRequests(std::function<void()> onStop) : watch_(std::make_unique<Watch>()) {
    {
        const std::lock_guard lock(stopMutex);
        stopCallback = std::move(onStop);
    }
    stopAsked = false;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

StopRequests::~StopRequests() {
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    const std::lock_guard lock(stopMutex);
    stopCallback = nullptr;
}

int StopRequests::exitStatus() const {
    return stopAsked ? static_cast<int>(STATUS_CONTROL_C_EXIT) : 0;
}

std::string StopRequests::name() const {
    return stopEvent == CTRL_BREAK_EVENT ? "Ctrl+Break" : "Ctrl+C";
}

void prepareStandardStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

std::vector<std::string> commandLine(int argc, char** argv) {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return std::vector<std::string>(argv, argv + argc);
    const LocalMemory guard{arguments};
    std::vector<std::string> line;
    for (int i = 0; i < count; ++i)
        line.push_back(text::toUtf8(text::fromWide(arguments[i])));
    return line;
}

std::u16string pathFromArgument(std::string_view argument) {
    return fs::fullPath(text::fromUtf8(argument));
}

std::string outputBytes(std::u16string_view line) {
    return text::toUtf8(line);
}

bool namesStream(std::string_view argument, std::u16string_view) {
    return argument == "-";
}

fs::Result readStream(std::string_view, std::u16string_view, std::string& bytes) {
    // Started without standard input: nothing to read, as from NUL.
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) {
        bytes.clear();
        return fs::Result::success();
    }
    // Through the CRT, where the end of a pipe whose writer is gone is the end
    // of the input.
    _setmode(_fileno(stdin), _O_BINARY);
    std::string read;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;)
        read.append(buffer, n);
    if (std::ferror(stdin))
        return fs::Result::failure(ERROR_READ_FAULT);
    bytes = std::move(read);
    return fs::Result::success();
}

PlatformHelp platformHelp() {
    return {
        .copyFlush = "each copy is flushed to the disk before it takes its name",
        .unmarkedList = "without a mark the system's ANSI code page",
        .resultBytes = "a console shows every letter, whatever its code page",
        .streams = "LIST may be - for standard input",
        .stopStatus = "  0xC000013A",
        .stopped = "Ctrl+C or Ctrl+Break stopped the run: no further file was started, those "
                   "under way were finished or given up, and each file done has its line; "
                   "a second one ends the program at once",
    };
}

// A process started without a standard handle has streams bound to nothing;
// the CRT's numbers are never shared with the copies' handles, so NUL only
// keeps the writes harmless.
bool openClosedStandardStreams() {
    const struct {
        DWORD id;
        std::FILE* file;
        const char* mode;
    } streams[] = {{STD_INPUT_HANDLE, stdin, "rb"},
                   {STD_OUTPUT_HANDLE, stdout, "wb"},
                   {STD_ERROR_HANDLE, stderr, "wb"}};
    bool outputOpen = true;
    for (const auto& stream : streams) {
        const HANDLE handle = GetStdHandle(stream.id);
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            continue;
        std::freopen("NUL", stream.mode, stream.file);
        if (stream.file == stdout)
            outputOpen = false;
    }
    return outputOpen;
}

} // namespace fennotra::batch
