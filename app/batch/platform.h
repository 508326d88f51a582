// What the command-line program needs from the system it runs on: its
// arguments, its standard streams and its paths. One source per platform.
#pragma once

#include "fs/fs.h"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fennotra::batch {

// One of the process's standard streams, written as bytes.
// POSIX: the bytes go out as they are.
// Windows: the streams are in binary mode ("\n" stays one byte, no CR LF);
//   a console gets the UTF-8 text through the wide console output, so that
//   every letter shows whatever the console's code page.
class ConsoleStream {
public:
    explicit ConsoleStream(std::FILE* file);

    // A terminal (a console on Windows), not a pipe or a file.
    bool isTerminal() const { return terminal_; }
    // The terminal's width in columns; 0 when it is no terminal or does not say.
    std::size_t columns() const;
    void write(std::string_view bytes);
    void flush();
    // Some write failed (a full disk, a reader that went away), or the stream
    // was closed when the program started.
    bool failed() const { return lost_ || std::ferror(file_) != 0; }
    void markClosedAtStart() { lost_ = true; }
    // A write found the pipe's reader gone (EPIPE): nothing written now is read.
    bool readerGone() const { return readerGone_; }
    // Tells a reader gone without a write, for a run whose lines wait.
    // POSIX: poll() shows POLLERR on a pipe whose reader closed it.
    // Windows: nothing; the next write tells.
    void lookForReader();

private:
    void noteFailure();

    std::FILE* file_;
    bool terminal_;
    bool lost_ = false;
    bool readerGone_ = false;
};

// Gives each standard stream that is closed the null device, before anything
// else is opened: a file opened later would otherwise take its number, and
// the lines meant for standard output would go into a copy. True when
// standard output was open.
// POSIX: descriptors 0, 1 and 2 get /dev/null. Windows: a missing standard
//   handle's stream is reopened on NUL.
bool openClosedStandardStreams();

// Sets the standard streams up before anything is written.
// POSIX: a reader of standard output that goes away (`| head`) must not cut
//   the run off in the middle of a copy, so SIGPIPE is ignored; the run sees
//   the failed write and stops in order.
void prepareStandardStreams();

// Asks a run to stop, instead of ending the program on the spot, when the
// user interrupts it: a run cut off at once would leave copies without their
// lines. Only while the object lives; `onStop` is called on a thread of its
// own, at the first request.
// POSIX: SIGINT, SIGTERM and SIGHUP; each one's second ends the program at
//   once, as the disposition goes back to its default.
// Windows: Ctrl+C and Ctrl+Break; the second ends the program at once.
class StopRequests {
public:
    explicit StopRequests(std::function<void()> onStop);
    ~StopRequests();
    StopRequests(const StopRequests&) = delete;
    StopRequests& operator=(const StopRequests&) = delete;

    // The exit status the request calls for, 0 while none came.
    // POSIX: 128 + the signal's number (130 for SIGINT).
    // Windows: STATUS_CONTROL_C_EXIT, as if the console had ended the program.
    int exitStatus() const;
    // "SIGINT", "Ctrl+C": what asked, for the message.
    std::string name() const;

    struct Watch; // the platform's

private:
    std::unique_ptr<Watch> watch_;
};

// The command line, the program's name first, as UTF-8.
// POSIX: argv as it is, bytes that are not UTF-8 included.
// Windows: the UTF-16 command line converted, so no name is lost to the ANSI code page.
std::vector<std::string> commandLine(int argc, char** argv);

// A path from the command line as the file operations take it.
// POSIX: bytes that are not UTF-8 are kept as U+DC80..U+DCFF, as the list
//   loader keeps them, so the file operations find the name the user gave.
// Windows: made absolute (GetFullPathNameW): a relative path would resolve
//   anew in every call, and "Z:" means the current folder of drive Z:, which
//   the calls and the result lines must all mean alike.
std::u16string pathFromArgument(std::string_view argument);

// An entry or result line as the bytes written to standard output.
// POSIX: U+DC80..U+DCFF give back the bytes of the name they stand for.
// Windows: UTF-8; an unpaired surrogate, which UTF-8 cannot carry, becomes U+FFFD.
std::string outputBytes(std::u16string_view line);

// LIST given as a stream, which the list loader refuses (it may never end):
// "-" for standard input, read here to its end instead.
// POSIX: also a pipe (a FIFO: /dev/stdin on a pipe, <(...)).
// Windows: "-" only.
bool namesStream(std::string_view argument, std::u16string_view path);
// Reads that stream to its end into `bytes`; the system's error code on failure.
fs::Result readStream(std::string_view argument, std::u16string_view path, std::string& bytes);

// The parts of --help that differ by platform, each one paragraph.
// How the copies reach the disk; how a list without a mark is read; how the
// result lines are written; what LIST may name besides a file; what stops a
// run and the exit status it then gives.
struct PlatformHelp {
    const char* copyFlush;
    const char* unmarkedList;
    const char* resultBytes;
    const char* streams;
    const char* stopStatus;
    const char* stopped;
};
PlatformHelp platformHelp();

} // namespace fennotra::batch
