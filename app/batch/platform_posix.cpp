// POSIX side of the command-line program: bytes in, bytes out.
#include "app/batch/platform.h"
#include "text/utf8.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fennotra::batch {

namespace {

// Length of the UTF-8 sequence a lead byte starts; 0 when it cannot start one.
std::size_t sequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead < 0xE0)
        return 2;
    if (lead >= 0xE0 && lead < 0xF0)
        return 3;
    if (lead >= 0xF0 && lead < 0xF5)
        return 4;
    return 0;
}

} // namespace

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
    if (text::isValidUtf8(argument))
        return text::fromUtf8(argument);
    std::u16string path;
    for (std::size_t i = 0; i < argument.size();) {
        const std::size_t length = sequenceLength(static_cast<unsigned char>(argument[i]));
        const std::string_view sequence = argument.substr(i, length);
        if (length != 0 && sequence.size() == length && text::isValidUtf8(sequence)) {
            text::appendUtf8(sequence, path, text::Utf8Mode::Strict);
            i += length;
        } else {
            path.push_back(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(argument[i])));
            ++i;
        }
    }
    return path;
}

std::string outputBytes(std::u16string_view line) {
    return text::toUtf8KeepingBytes(line);
}

bool isFolder(std::u16string_view path) {
    struct stat status {};
    return ::stat(text::toUtf8KeepingBytes(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool namesStream(std::string_view argument, std::u16string_view path) {
    if (argument == "-")
        return true;
    struct stat status {};
    return ::stat(text::toUtf8KeepingBytes(path).c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

fs::Result readStream(std::string_view argument, std::u16string_view path, std::string& bytes) {
    int fd = STDIN_FILENO;
    if (argument != "-") {
        fd = ::open(text::toUtf8KeepingBytes(path).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return fs::Result::failure(static_cast<fs::ErrorCode>(errno));
    }
    std::string read;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : 0;
            if (fd != STDIN_FILENO)
                ::close(fd);
            if (n < 0)
                return fs::Result::failure(static_cast<fs::ErrorCode>(error));
            break;
        }
        read.append(buffer, static_cast<std::size_t>(n));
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
