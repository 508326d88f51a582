/*
 * Takes one run of the command-line program from its arguments to its exit status. The arguments
 * become a Request, which later steps read; the listed files go into a ConsoleHost, through which
 * the copy or delete engine reads entries, hands back results and learns that it has to stop.
 * Result lines, help and the version go to `out`, while refusals, warnings, the progress bar and
 * the summary go to `err`. Parsing, the refusals and the loading of the list come before the
 * engine starts, so their failures return with no listed file touched. The streams' failure state
 * is read after a flush, and the final status combines it with how the engine ended, the signal
 * received and the count of ERROR lines.
 */
#include "app/batch/batch.h"

#include "app/batch/console_host.h"
#include "app/batch/progress_bar.h"
#include "listfile/listfile.h"
#include "runs/entry_result.h"
#include "runs/runs.h"
#include "text/utf8.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <optional>
#include <sstream>

namespace fennotra::batch {

namespace {

const std::string kProgram = "fennotra-batch";

enum class RunKind { Copy, Delete };

// Filled by parse() and read-only afterwards. `list` and `folder` keep the words as typed, for
// messages. `jobs` stays 0 when no --jobs was given and is passed on as such to the engine.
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
    bool quiet = false;
    bool verbose = false;
    bool noVerify = false;
};

// The help text and the --jobs error message spell this limit out as 1024, and parseJobs() allows
// four digits at most, so a new limit has to be changed there too.
constexpr std::size_t kMaximumJobs = 1024;
// Help lines are at most this long, so that they fit an 80-column terminal.
constexpr std::size_t kHelpWidth = 79;
// Built from kProgram when the program starts, so it has to stay below it: constants of one source
// file are initialized in the order they stand.
const std::string kTryHelp = "Try '" + kProgram + " --help' for more information.\n";

// Appends `text` wrapped at kHelpWidth, its first line after `lead` (padded to
// `indent`, or alone on its line when longer) and the others indented.
void appendWrapped(std::string& help, std::string_view lead, std::string_view text,
                   std::size_t indent) {
    std::string line(lead);
    // The + 1 keeps at least one space between lead and text. With an indent of 17, "  -v,
    // --verbose" (15 characters) shares its line with the text, while "      --no-verify" (17)
    // gets a line to itself.
    if (!line.empty() && line.size() + 1 > indent) {
        help += line + "\n";
        line.clear();
    }
    // Only ever pads: a lead too long for the indent was cleared just above, so nothing is cut off
    // here.
    line.resize(indent, ' ');
    bool empty = true;
    for (std::size_t at = 0; at < text.size();) {
        // For the last word find() gives npos, which min() brings down to the text's end; `at`
        // then lands one past the end and the loop stops.
        const std::size_t space = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, space - at);
        at = space + 1;
        // The + 1 is the space before the word. A line of 75 characters takes a word of 3 (79 in
        // all) but not one of 4. A word too long for any line is not broken: on a fresh line
        // `empty` is true, so it is put there whole and sticks out.
        if (!empty && line.size() + 1 + word.size() > kHelpWidth) {
            help += line + "\n";
            line.assign(indent, ' ');
            empty = true;
        }
        line += (empty ? "" : " ") + std::string(word);
        empty = false;
    }
    help += line + "\n";
}

// The empty lead makes the first line start at the indent like the others, with no line of its own
// before it.
void appendParagraph(std::string& help, std::string_view text, std::size_t indent = 0) {
    appendWrapped(help, "", text, indent);
}

// Under a heading, indented, so that help2man keeps it in its section.
constexpr std::size_t kSectionIndent = 2;

// Wide enough for the longest lead that shares its line, "  -v, --verbose" at 15 characters, with
// two spaces after it.
constexpr std::size_t kOptionIndent = 17;
constexpr std::size_t kStatusIndent = 9;

void appendJobsQuietVerbose(std::string& help) {
    appendWrapped(help, "  -j, --jobs=N",
                  "Work on N files at once, 1 to 1024 (default: chosen from the machine); "
                  "given more than once, the last counts.",
                  kOptionIndent);
    appendWrapped(help, "  -q, --quiet", "Show no progress bar and no summary.", kOptionIndent);
    appendWrapped(help, "  -v, --verbose",
                  "Write the summary to standard error even when it is no terminal.",
                  kOptionIndent);
}

// Used by the main help and by the copy command's help, so that the two cannot drift apart. The
// platform's part is set between a semicolon and a full stop, so it has to be a clause without
// closing punctuation.
std::string copyDescription() {
    return "Copy every listed file into FOLDER, flat and never replacing a file there; " +
           std::string(platformHelp().copyFlush) +
           ". Then every copy is read back from the disk, past the system's cache, and "
           "compared with its file: a copy that differs is an ERROR and is removed, so that "
           "the next run copies it anew.";
}

void appendNoVerify(std::string& help) {
    appendWrapped(help, "      --no-verify",
                  "(copy) Do not read the copies back: a card that loses or fakes writes "
                  "then goes unnoticed.",
                  kOptionIndent);
}

const char* const kDeleteDescription = "Delete every listed file, for good.";

// Each kind of result line, made by the runs' own function from placeholders.
void appendResultForms(std::string& help) {
    using Kind = runs::EntryResult::Kind;
    // The names are for the help alone; the sample beside each comes from runs::resultLine(). A
    // kind added to the runs shows up in the help only once it has a row here.
    const struct {
        const char* name;
        Kind kind;
    } forms[] = {{"copied", Kind::Copied},
                 {"deleted", Kind::Deleted},
                 {"missing", Kind::NotFound},
                 {"not copied", Kind::NotCopied},
                 {"differs", Kind::CopyDiffers},
                 {"not deleted", Kind::NotDeleted}};
    for (const auto& form : forms) {
        // These three kinds are shown with a target path as well as a source; the others get an
        // empty target.
        const bool copy = form.kind == Kind::Copied || form.kind == Kind::NotCopied ||
                          form.kind == Kind::CopyDiffers;
        const runs::EntryResult placeholder{form.kind, u"SOURCE", copy ? u"FOLDER/NAME" : u"", 0};
        appendWrapped(help, "    " + std::string(form.name),
                      text::toUtf8(runs::resultLine(placeholder, u"REASON")), kOptionIndent);
    }
}

// The platform's texts are fitted into running sentences, so a change to either side has to be
// read together with the other. `stopStatus` serves as a lead and has to fit kStatusIndent to
// share its line with the text.
std::string mainHelp() {
    const PlatformHelp platform = platformHelp();
    std::string help = "Usage: " + kProgram + " [OPTION]... copy LIST FOLDER\n" +
                       "  or:  " + kProgram + " [OPTION]... delete --yes LIST\n";
    appendParagraph(help, "Copy or delete every file that the list file LIST names, and print one "
                          "result line for each, as the window Fennotra does. Options may "
                          "stand before or after the command.");
    help += "\nCommands:\n";
    appendWrapped(help, "  copy LIST FOLDER", copyDescription(), 21);
    appendWrapped(help, "  delete --yes LIST", kDeleteDescription, 21);
    help += "\nOptions:\n";
    appendJobsQuietVerbose(help);
    appendNoVerify(help);
    appendWrapped(help, "  -y, --yes", "Go ahead with delete: without it nothing is deleted.",
                  kOptionIndent);
    appendWrapped(help, "  -h, --help", "Show this help and end.", kOptionIndent);
    appendWrapped(help, "      --version", "Show the version and end.", kOptionIndent);
    help += "\nList file:\n";
    appendParagraph(
        help,
        "LIST names one file per line; a line ends at LF, CR LF or CR. Paths are taken "
        "exactly as written, never trimmed; a relative one is resolved against the current "
        "folder. " +
            std::string(platform.streams) +
            ". The encoding is told by the byte-order mark: EF BB BF is UTF-8 (strict: "
            "one invalid sequence and the list is refused), FF FE UTF-16 little-endian "
            "and FE FF UTF-16 big-endian; " +
            platform.unmarkedList + ".",
        kSectionIndent);
    help += "\nResult lines:\n";
    appendParagraph(help,
                    "Each listed file gives one line on standard output, in list order, "
                    "UTF-8 ending in LF, exactly as the window shows it; " +
                        std::string(platform.resultBytes) + ":",
                    kSectionIndent);
    appendResultForms(help);
    appendParagraph(help,
                    "When standard error is a terminal it shows a progress bar during the "
                    "run (a copy's runs twice: the copies, then their reading back) and a "
                    "summary at its end (N OK, M ERROR, and how many copies read back "
                    "wrong where any did); --verbose writes the summary anywhere, --quiet "
                    "neither. A copy's line comes once the copy is read back.",
                    kSectionIndent);
    help += "\nExit status:\n";
    appendWrapped(help, "  0", "every line is OK", kStatusIndent);
    appendWrapped(help, "  1",
                  "some line is an ERROR (a copy read back wrong included), the run failed "
                  "on the way (for example the copies could not be flushed to the disk), "
                  "or standard output could not be written; the message is on standard "
                  "error",
                  kStatusIndent);
    appendWrapped(help, "  2",
                  "nothing was done: a usage error, a LIST that cannot be loaded, a "
                  "FOLDER that is not a folder, or delete without --yes",
                  kStatusIndent);
    appendWrapped(help, "  141",
                  "standard output's reader went away (as behind | head): the run "
                  "stopped early, the files under way finished first",
                  kStatusIndent);
    appendWrapped(help, platform.stopStatus, platform.stopped, kStatusIndent);
    return help;
}

// Lists only the options that matter to the command at hand, although parse() accepts all of them
// with either command; the list file, result lines and exit statuses are left to the main help.
std::string commandHelp(RunKind run) {
    std::string help;
    if (run == RunKind::Copy) {
        help = "Usage: " + kProgram + " copy [OPTION]... LIST FOLDER\n";
        appendParagraph(help, copyDescription());
    } else {
        help = "Usage: " + kProgram + " delete --yes [OPTION]... LIST\n";
        appendParagraph(help, kDeleteDescription);
    }
    help += "\nOptions:\n";
    appendJobsQuietVerbose(help);
    if (run == RunKind::Copy)
        appendNoVerify(help);
    if (run == RunKind::Delete)
        appendWrapped(help, "  -y, --yes", "Go ahead: without it nothing is deleted.",
                      kOptionIndent);
    appendWrapped(help, "  -h, --help", "Show this help and end.", kOptionIndent);
    help += "\n";
    appendParagraph(help, "'" + kProgram +
                              " --help' describes the list file, the result lines and the exit "
                              "status.");
    return help;
}

// What a look over the arguments finds before they are parsed: help and the
// version go before any requirement, and a word that is no command is named.
struct Survey {
    // Stays empty when no word that could be a command was found. Any such word is taken, so
    // parse() still has to compare it with the known commands.
    std::string command;
    bool help = false;
    bool version = false;
};

// This scan has to know which options take a separate value, apart from the CLI11 setup in
// parse(). An option with a value that is added there needs skipping here too: in "-j 4 copy LIST
// FOLDER" the 4 would otherwise pass for the command. "--jobs=4" is one argument and needs no
// skip. The scan starts at 1 because the program's name comes first.
Survey survey(const std::vector<std::string>& arguments) {
    Survey found;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // After "--" words are no longer options, so the scan ends: in "delete --yes -- --help"
        // the last word is a list's name and no help is shown. If no command was seen yet, the
        // next word is taken as one.
        if (argument == "--") {
            if (found.command.empty() && i + 1 < arguments.size())
                found.command = arguments[i + 1];
            break;
        }
        // A lone "-" counts as a word rather than an option, because it can name standard input.
        // An empty argument leaves `command` empty, so a later word can still fill it.
        if (argument == "-h" || argument == "--help")
            found.help = true;
        else if (argument == "--version")
            found.version = true;
        else if (argument == "-j" || argument == "--jobs")
            ++i; // its value
        else if ((argument.size() < 2 || argument[0] != '-') && found.command.empty())
            found.command = argument;
    }
    return found;
}

// Digits alone are accepted, so signs, spaces and trailing letters are refused. The length is
// checked first, which keeps std::stoul from overflowing and throwing. "0004" gives 4; "00004" is
// refused for its length, "0" and "1025" for their value.
std::optional<std::size_t> parseJobs(const std::string& text) {
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::size_t jobs = std::stoul(text);
    if (jobs < 1 || jobs > kMaximumJobs)
        return std::nullopt;
    return jobs;
}

// Help and the version: their text is all they do.
int writeText(const std::string& text, ConsoleStream& out, ConsoleStream& err) {
    out.write(text);
    // Written text may still sit in the stream's buffer, so a full disk or a closed pipe may show
    // only at the flush. The two checks below have to come after it.
    out.flush();
    // Asked before failed(), which is also true when the reader went away: the other way round,
    // that case would give status 1 instead of 141.
    if (out.readerGone())
        return kReaderGoneStatus;
    if (out.failed()) {
        err.write(kProgram + ": standard output could not be written\n");
        return kSomeFailed;
    }
    return kAllOk;
}

int usageError(const std::string& message, ConsoleStream& err) {
    err.write(kProgram + ": " + message + "\n" + kTryHelp);
    return kNothingDone;
}

// Nothing when the run may go on; otherwise the exit status.
std::optional<int> parse(const std::vector<std::string>& arguments, Request& request,
                         ConsoleStream& out, ConsoleStream& err) {
    const Survey found = survey(arguments);
    const bool copy = found.command == "copy";
    const bool remove = found.command == "delete";
    // Help goes before the check for a known command, so "copy --help" works without LIST and
    // FOLDER, and "--help" beside an unknown word shows the main help. With both --help and
    // --version, help wins.
    if (found.help) {
        if (copy || remove)
            return writeText(commandHelp(copy ? RunKind::Copy : RunKind::Delete), out, err);
        return writeText(mainHelp(), out, err);
    }
    if (found.version)
        return writeText(kProgram + " " + FENNOTRA_VERSION + "\n", out, err);
    if (found.command.empty())
        return usageError("a command is required: copy or delete", err);
    if (!copy && !remove)
        return usageError(
            "unknown command '" + found.command + "': the commands are copy and delete", err);

    CLI::App app{"", kProgram};
    // Without an argument this removes CLI11's own help flag; the survey has already dealt with
    // help, and the texts here are the ones to show.
    app.set_help_flag();
    // Kept as text so that parseJobs() judges it and the error message can quote what was typed.
    // With TakeLast "-j 2 -j 8" gives 8; CLI11's default would refuse the repeated option.
    std::string jobs;
    app.add_option("-j,--jobs", jobs)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_flag("-y,--yes", request.yes);
    app.add_flag("-q,--quiet", request.quiet);
    app.add_flag("-v,--verbose", request.verbose);
    app.add_flag("--no-verify", request.noVerify);
    CLI::App* command = app.add_subcommand(found.command);
    command->set_help_flag();
    // Lets the command hand options it does not know up to `app`, where they are all defined.
    // Without it "copy -q LIST FOLDER" would be an error, and options could stand only before the
    // command.
    command->fallthrough();
    // CLI11 fills positional arguments in the order they are added, so LIST has to be added before
    // FOLDER.
    command->add_option("LIST", request.list)->required();
    if (copy)
        command->add_option("FOLDER", request.folder)->required();
    // The pointers borrow from the strings in `arguments`, which stay unchanged and alive
    // throughout the parse.
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        return usageError(e.what(), err);
    }
    if (app.count("--jobs") != 0) {
        const std::optional<std::size_t> count = parseJobs(jobs);
        if (!count)
            return usageError("--jobs takes a number from 1 to 1024, not '" + jobs + "'", err);
        request.jobs = *count;
    }
    // required() asks for an argument to be present, not for it to hold text: a quoted but unset
    // shell variable gives an empty one, which is refused here by name.
    if (request.list.empty())
        return usageError("LIST is empty: name a list file, or - for standard input", err);
    if (copy && request.folder.empty())
        return usageError("FOLDER is empty: name the folder the copies go to", err);
    request.run = copy ? RunKind::Copy : RunKind::Delete;
    request.listPath = pathFromArgument(request.list);
    // For delete `folder` is empty and the path made from it is not used by any later step.
    request.folderPath = pathFromArgument(request.folder);
    return std::nullopt;
}

// Refusals that come before anything is read or changed.
std::optional<int> refuse(const Request& request, ConsoleStream& err) {
    // Comes before the list is loaded, so a delete without --yes does not even read standard
    // input.
    if (request.run == RunKind::Delete && !request.yes) {
        err.write(kProgram + ": delete removes every listed file for good; "
                             "give --yes to go ahead\n");
        return kNothingDone;
    }
    // The test uses the converted path, the one the run copies into, while the message shows the
    // folder as the user typed it.
    if (request.run == RunKind::Copy && !fs::isFolder(request.folderPath)) {
        err.write(kProgram + ": not a folder: " + request.folder + "\n");
        return kNothingDone;
    }
    return std::nullopt;
}

// The window stops reading a list at a NUL and drops a UTF-16 list's odd last
// byte without a word; here the user learns that part of the list is not run.
void warnOfUnreadRest(const listfile::EntryList& list, const std::string& name,
                      ConsoleStream& err) {
    // Holds a value only when reading ended before the end of the data. The warning changes
    // neither the run nor its exit status: the lines that were read are still processed.
    const std::optional<listfile::ReadEnd> end = list.readEnd();
    if (!end)
        return;
    const std::string at = "offset " + std::to_string(end->offset);
    // The other branch takes every reason but Nul for an odd UTF-16 byte, so a further reason
    // needs a branch of its own.
    if (end->reason == listfile::ReadEnd::Reason::Nul)
        err.write(kProgram + ": " + name + ": a NUL byte at " + at + " ends the list after " +
                  std::to_string(list.size()) + (list.size() == 1 ? " line" : " lines") +
                  "; the rest is not read\n");
    else
        err.write(kProgram + ": " + name + ": the list's last byte, at " + at +
                  ", is an odd byte of UTF-16 and is not read\n");
}

// The list exactly as the window loads it, with the window's messages; a
// message that does not name the list follows its name. A stream, which the
// window never loads, is read here and decoded alike.
std::optional<listfile::EntryList> loadList(const Request& request, ConsoleStream& err) {
    const std::string name = request.list == "-" ? "standard input" : request.list;
    try {
        std::optional<listfile::EntryList> list;
        if (!namesStream(request.list, request.listPath)) {
            list = listfile::loadListFile(request.listPath);
        } else {
            std::string bytes;
            if (const fs::Result read = readStream(request.list, request.listPath, bytes); !read) {
                err.write(kProgram + ": cannot read " + name + ": " +
                          text::toUtf8(fs::errorText(read.error)) + "\n");
                return std::nullopt;
            }
            list = listfile::decodeList(bytes);
        }
        warnOfUnreadRest(*list, name, err);
        return list;
    } catch (const listfile::LoadError& e) {
        // An Unreadable error's text already names the list and is printed as it is; for other
        // reasons the name is put in front, so that it appears once either way.
        const bool named = e.reason() == listfile::LoadError::Reason::Unreadable;
        err.write(kProgram + ": " + (named ? "" : name + ": ") + e.what() + "\n");
        return std::nullopt;
    } catch (const std::exception& e) {
        // Whatever else goes wrong while loading, such as running out of memory, ends as a message
        // and, through runBatch(), as kNothingDone rather than leaving the program by an
        // exception.
        err.write(kProgram + ": " + e.what() + "\n");
        return std::nullopt;
    }
}

// Finished says only that the engine came to its end; single entries may still have failed, which
// the host's error count tells.
enum class RunEnd { Finished, Failed, Stopped };

// Runs the engine, the bar shown meanwhile; a failure's message goes to err.
RunEnd runEngine(const Request& request, ConsoleHost& host, ProgressBar* bar, ConsoleStream& err) {
    const runs::RunOptions options{.workers = request.jobs, .verify = !request.noVerify};
    try {
        host.enterBusy();
        try {
            if (request.run == RunKind::Copy)
                runs::copyRun(host, request.folderPath, options);
            else
                runs::deleteRun(host, options);
        } catch (...) {
            // On the way out by an exception the result lines still in the buffer are flushed and
            // the bar is ended, before the handlers below write anything to `err`.
            host.leaveBusy();
            throw;
        }
        host.leaveBusy();
        return RunEnd::Finished;
    } catch (const Stopped&) {
        // Stopped derives from std::runtime_error, so its handler has to stand before the one for
        // std::exception; otherwise a requested stop would be reported as a failure.
        if (bar)
            bar->finish();
        return RunEnd::Stopped;
    } catch (const std::exception& e) {
        if (bar)
            bar->finish();
        err.write(kProgram + ": " + e.what() + "\n");
        return RunEnd::Failed;
    }
}

// A stopped run shows every line of what it did, also those that list order
// held back behind an entry never done. A stopped copy run has skipped its
// final flush, but the copies its lines call done are flushed all the same.
void finishStoppedRun(const Request& request, ConsoleHost& host, ConsoleStream& err) {
    host.writeRemainingLines();
    if (request.run != RunKind::Copy)
        return;
    // A failed flush gives a message but no status of its own, since a stopped run cannot end in
    // kAllOk anyway.
    if (const fs::Result flushed = fs::flushFolder(request.folderPath); !flushed)
        err.write(kProgram + ": cannot flush folder " + request.folder + ": " +
                  text::toUtf8(fs::systemErrorText(flushed.error)) + "\n");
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

    // The order of `bar`, `host` and `stops` matters, as they are destroyed in reverse. The stop
    // requests end first, so their callback cannot reach a destroyed host, and the bar outlives
    // the host that points to it.
    std::optional<ProgressBar> bar;
    if (!request.quiet && err.isTerminal())
        bar.emplace(err);
    ConsoleHost host(std::move(*entries), out, bar ? &*bar : nullptr);
    // A signal asks the run to stop in order, as standard output's reader
    // going away does (the host's wait notices that itself).
    const StopRequests stops([&host] { host.requestStop(); });
    const RunEnd end = runEngine(request, host, bar ? &*bar : nullptr, err);
    if (end == RunEnd::Stopped)
        finishStoppedRun(request, host, err);
    // Brings out write errors still hidden in the buffer; failed() and readerGone() below are to
    // be trusted only after it.
    out.flush();

    // Read once, so that the message and the returned status agree even when a signal arrives in
    // between.
    const int stopStatus = stops.exitStatus();
    // A report cut short must not pass for a complete one.
    const bool reported = !out.failed();
    if (end == RunEnd::Stopped && stopStatus != 0)
        err.write(kProgram + ": stopped by " + stops.name() +
                  "; the listed files without a result line were left as they were\n");
    else if (end == RunEnd::Stopped)
        err.write(kProgram + ": standard output's reader went away; the run stopped early\n");
    else if (!reported)
        err.write(kProgram + ": the result lines could not all be written to standard output\n");
    // A run that went well says nothing where nobody watches (cron mails
    // whatever a job writes).
    if (request.verbose || (!request.quiet && err.isTerminal())) {
        // These are part of the ERROR count, not added to it: "10 OK, 3 ERROR, 1 of them read back
        // wrong" means 13 lines. The host counts lines as it writes them, so entries without a
        // line are in neither number.
        const std::size_t wrong = host.readBackErrorCount();
        err.write(kProgram + ": " + std::to_string(host.okCount()) + " OK, " +
                  std::to_string(host.errorCount()) + " ERROR" +
                  (wrong == 0 ? "" : ", " + std::to_string(wrong) + " of them read back wrong") +
                  "\n");
    }
    err.flush();
    // A signal's status goes before all others, even when the run finished without reaching
    // another wait and so without noticing the request.
    if (stopStatus != 0)
        return stopStatus;
    // Has to come before the last line: a reader gone also makes `reported` false, which would
    // turn 141 into 1.
    if (out.readerGone())
        return kReaderGoneStatus;
    // Success needs all three: the engine finished, the lines were all written, and none of them
    // is an ERROR. A run with every file copied but its output lost to a full disk gives 1.
    return end == RunEnd::Finished && reported && host.errorCount() == 0 ? kAllOk : kSomeFailed;
}

} // namespace fennotra::batch
