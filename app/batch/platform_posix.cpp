// POSIX side of the command-line program: bytes in, bytes out.
#include "app/batch/platform.h"
#include "text/utf8.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace fennotra::batch {

ConsoleStream::ConsoleStream(std::FILE* file) : file_(file), terminal_(isatty(fileno(file)) == 1) {}

std::size_t ConsoleStream::columns() const {
    winsize size{};
    if (!terminal_ || ::ioctl(fileno(file_), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

void ConsoleStream::write(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        noteFailure();
}

void ConsoleStream::flush() {
    if (std::fflush(file_) != 0)
        noteFailure();
}

void ConsoleStream::noteFailure() {
    if (errno == EPIPE)
        readerGone_ = true;
}

void ConsoleStream::lookForReader() {
    pollfd stream{fileno(file_), 0, 0};
    if (!readerGone_ && ::poll(&stream, 1, 0) == 1 && (stream.revents & POLLERR) != 0)
        readerGone_ = true;
}

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler passes the signal's number on through this pipe. Made once and
// never closed: a handler that runs late must not write into a descriptor
// that has come to mean something else.
int stopPipe[2] = {-1, -1};
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "used in a signal handler");

extern "C" void onStopSignal(int signal) {
    const int saved = errno;
    int none = 0;
    stopSignal.compare_exchange_strong(none, signal);
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(stopPipe[1], &byte, 1);
    errno = saved;
}

bool makeStopPipe() {
    if (::pipe2(stopPipe, O_CLOEXEC) != 0)
        return false;
    // A handler must never wait.
    ::fcntl(stopPipe[1], F_SETFL, O_NONBLOCK);
    return true;
}

// Takes what an earlier watch left unread.
void drainStopPipe() {
    int pending = 0;
    unsigned char bytes[64];
    while (::ioctl(stopPipe[0], FIONREAD, &pending) == 0 && pending > 0)
        if (::read(stopPipe[0], bytes, std::min<std::size_t>(sizeof bytes, pending)) <= 0)
            break;
}

} // namespace

struct StopRequests::Watch {
    std::thread thread;
    struct sigaction previous[std::size(kStopSignals)] = {};
};

StopRequests::StopRequests(std::function<void()> onStop) : watch_(std::make_unique<Watch>()) {
    static const bool piped = makeStopPipe();
    if (!piped)
        return; // the signals keep their default: they end the program
    drainStopPipe();
    stopSignal = 0;
    // The watch is there before the first signal can come.
    watch_->thread = std::thread([onStop = std::move(onStop)] {
        bool told = false;
        for (;;) {
            unsigned char byte = 0;
            const ssize_t n = ::read(stopPipe[0], &byte, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || byte == 0)
                return;
            if (!told)
                onStop();
            told = true;
        }
    });
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    // SA_RESTART: a write to standard output that a signal interrupts goes on
    // rather than failing as if the reader had gone. SA_RESETHAND: the
    // second signal ends the program at once.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &action, &watch_->previous[i]);
}

StopRequests::~StopRequests() {
    if (!watch_->thread.joinable())
        return;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &watch_->previous[i], nullptr);
    const unsigned char end = 0;
    while (::write(stopPipe[1], &end, 1) < 0 && errno == EINTR) {
    }
    watch_->thread.join();
}

int StopRequests::exitStatus() const {
    const int signal = stopSignal.load();
    return signal == 0 ? 0 : 128 + signal;
}

std::string StopRequests::name() const {
    switch (stopSignal.load()) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "a signal";
    }
}

bool openClosedStandardStreams() {
    bool outputOpen = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: this one, as the ones below it are open.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd)
            std::_Exit(1); // no null device: better nothing done than lines in a copy
        if (fd == 1)
            outputOpen = false;
    }
    return outputOpen;
}

void prepareStandardStreams() {
    std::signal(SIGPIPE, SIG_IGN);
}

std::vector<std::string> commandLine(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

std::u16string pathFromArgument(std::string_view argument) {
    std::u16string path;
    text::appendUtf8(argument, path, text::Utf8Mode::KeepBytes);
    return path;
}

std::string outputBytes(std::u16string_view line) {
    return text::toUtf8KeepingBytes(line);
}

bool namesStream(std::string_view argument, std::u16string_view path) {
    return argument == "-" || fs::isPipe(path);
}

fs::Result readStream(std::string_view argument, std::u16string_view path, std::string& bytes) {
    if (argument != "-") {
        fs::Block<char> read;
        if (const fs::Result r = fs::readPipe(path, read); !r)
            return r;
        bytes.assign(read.data(), read.size());
        return fs::Result::success();
    }
    // Standard input as it stands, whatever it is (a pipe, a file, a socket).
    std::string read;
    char buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, stdin);
        read.append(buffer, n);
        if (n > 0)
            continue;
        if (!std::ferror(stdin))
            break;
        if (errno != EINTR)
            return fs::Result::failure(static_cast<fs::ErrorCode>(errno));
        std::clearerr(stdin);
    }
    bytes = std::move(read);
    return fs::Result::success();
}

PlatformHelp platformHelp() {
    return {
        .copyFlush = "the copies are flushed to the disk before the program ends",
        .unmarkedList = "without a mark UTF-8, where every byte that is not part of a valid "
                        "sequence stands for itself, so a name in a legacy encoding reaches "
                        "its own file",
        .resultBytes = "a name that holds bytes which are not UTF-8 is written as those bytes",
        .streams = "LIST may be - for standard input, or a pipe (/dev/stdin, <(...))",
        .stopStatus = "  128+N",
        .stopped = "signal N stopped the run (130: SIGINT, as Ctrl+C sends; 143: SIGTERM; "
                   "129: SIGHUP): no further file was started, those under way were "
                   "finished or given up, and each file done has its line; a second signal "
                   "ends the program at once",
    };
}

} // namespace fennotra::batch
