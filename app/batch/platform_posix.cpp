// POSIX side of the command-line program: bytes in, bytes out.
#include "app/batch/platform.h"
#include "text/utf8.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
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
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
}

void ConsoleStream::flush() {
    std::fflush(file_);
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
    };
}

} // namespace fennotra::batch
