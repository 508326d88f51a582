#include "app/batch/batch.h"

#include "app/batch/console_host.h"
#include "app/batch/progress_bar.h"
#include "listfile/listfile.h"
#include "runs/runs.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <optional>
#include <sstream>

namespace fennotra::batch {

namespace {

const std::string kProgram = "fennotra-batch";

enum class RunKind { Copy, Delete };

struct Request {
    RunKind run = RunKind::Copy;
    std::string list;
    std::string folder;
    // LIST and FOLDER as the file operations take them, made once, so that the
    // folder checked is the one copied into and named in the lines.
    std::u16string listPath;
    std::u16string folderPath;
    bool yes = false;
    std::size_t jobs = 0;
};

const char* const kExitStatusHelp =
    "Each result line goes to standard output in list order, UTF-8 (a name that holds\n"
    "bytes which are not UTF-8 is written as those bytes); a summary goes to standard\n"
    "error, and a progress bar too when it is a terminal.\n"
    "\n"
    "Exit status:\n"
    "  0  every line is OK\n"
    "  1  some line is an ERROR, the run failed on the way (for example the copies\n"
    "     could not be flushed to the disk), or standard output could not be\n"
    "     written; the message is on standard error\n"
    "  2  nothing was done: a usage error, a LIST that cannot be loaded, a FOLDER\n"
    "     that is not a folder, or delete without --yes\n";

struct CommandLine {
    CLI::App app{"Copies or deletes every file that a list names, one path per line, and prints\n"
                 "one result line for each, as the window Fennotra does.\n\n"
                 "  fennotra-batch copy LIST FOLDER\n"
                 "  fennotra-batch delete --yes LIST\n",
                 kProgram};
    CLI::App* copy = nullptr;
    CLI::App* remove = nullptr;
};

void describe(CommandLine& line, Request& request) {
    CLI::App& app = line.app;
    app.set_version_flag("--version", kProgram + " " + FENNOTRA_VERSION);
    app.footer(kExitStatusHelp);
    app.require_subcommand(1);
    app.add_option(
           "-j,--jobs", request.jobs,
           "How many files are worked on at once, 1 to 1024 (default: chosen from the machine)")
        ->check(CLI::Range(std::size_t{1}, std::size_t{1024}).description(""))
        ->type_name("N");

    line.copy = app.add_subcommand(
        "copy", "Copy every listed file into FOLDER, flat and never replacing a file there; "
                "the copies are flushed to the disk before the program ends");
    line.copy->add_option("LIST", request.list, "The list file")->required();
    line.copy->add_option("FOLDER", request.folder, "The folder the copies go to")->required();
    line.copy->fallthrough();

    line.remove = app.add_subcommand("delete", "Delete every listed file, for good");
    line.remove->add_flag("--yes", request.yes, "Go ahead: without it nothing is deleted");
    line.remove->add_option("LIST", request.list, "The list file")->required();
    line.remove->fallthrough();
}

// Nothing when the run may go on; otherwise the exit status.
std::optional<int> parse(const std::vector<std::string>& arguments, Request& request,
                         ConsoleStream& out, ConsoleStream& err) {
    CommandLine line;
    describe(line, request);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    try {
        line.app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        std::ostringstream shown, failed;
        const int code = line.app.exit(e, shown, failed);
        out.write(shown.str());
        err.write(failed.str().empty() ? "" : kProgram + ": " + failed.str());
        if (code != 0)
            return kNothingDone;
        // --help and --version: their text is all they do.
        out.flush();
        if (out.failed()) {
            err.write(kProgram + ": standard output could not be written\n");
            return kSomeFailed;
        }
        return kAllOk;
    }
    request.run = line.copy->parsed() ? RunKind::Copy : RunKind::Delete;
    request.listPath = pathFromArgument(request.list);
    request.folderPath = pathFromArgument(request.folder);
    return std::nullopt;
}

// Refusals that come before anything is read or changed.
std::optional<int> refuse(const Request& request, ConsoleStream& err) {
    if (request.run == RunKind::Delete && !request.yes) {
        err.write(kProgram + ": delete removes every listed file for good; "
                             "give --yes to go ahead\n");
        return kNothingDone;
    }
    if (request.run == RunKind::Copy && !isFolder(request.folderPath)) {
        err.write(kProgram + ": not a folder: " + request.folder + "\n");
        return kNothingDone;
    }
    return std::nullopt;
}

// The list exactly as the window loads it, with the window's messages.
std::optional<listfile::EntryList> loadList(const Request& request, ConsoleStream& err) {
    try {
        return listfile::loadListFile(request.listPath);
    } catch (const std::exception& e) {
        err.write(kProgram + ": " + e.what() + "\n");
        return std::nullopt;
    }
}

// Runs the engine; false when the run ended by a failure (its message on err).
bool runEngine(const Request& request, ConsoleHost& host, ProgressBar* bar, ConsoleStream& err) {
    const runs::RunOptions options{.workers = request.jobs};
    try {
        if (request.run == RunKind::Copy)
            runs::copyRun(host, options);
        else
            runs::deleteRun(host, options);
        return true;
    } catch (const std::exception& e) {
        if (bar)
            bar->finish();
        err.write(kProgram + ": " + e.what() + "\n");
        return false;
    }
}

} // namespace

int runBatch(const std::vector<std::string>& arguments, ConsoleStream& out, ConsoleStream& err) {
    Request request;
    if (const auto status = parse(arguments, request, out, err))
        return *status;
    if (const auto status = refuse(request, err))
        return *status;
    std::optional<listfile::EntryList> entries = loadList(request, err);
    if (!entries)
        return kNothingDone;

    std::optional<ProgressBar> bar;
    if (err.isTerminal())
        bar.emplace(err);
    Answers answers{.folder = std::nullopt, .yes = true};
    if (request.run == RunKind::Copy)
        answers.folder = request.folderPath;
    ConsoleHost host(std::move(*entries), answers, out, bar ? &*bar : nullptr);
    const bool finished = runEngine(request, host, bar ? &*bar : nullptr, err);
    out.flush();

    // A report cut short must not pass for a complete one.
    const bool reported = !out.failed();
    if (!reported)
        err.write(kProgram + ": the result lines could not all be written to standard output\n");
    err.write(kProgram + ": " + std::to_string(host.okCount()) + " OK, " +
              std::to_string(host.errorCount()) + " ERROR\n");
    err.flush();
    return finished && reported && host.errorCount() == 0 ? kAllOk : kSomeFailed;
}

} // namespace fennotra::batch
