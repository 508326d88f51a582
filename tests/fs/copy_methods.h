// Every way the POSIX copy can move its data and take the destination name,
// for the suites that show each one keeps the copy's promises.
#pragma once

#include "fs/posix_copy_strategy.h"
#include "tests/support/temp_tree.h"

#include <filesystem>

#include <ostream>
#include <string>

namespace fennotra::testing {

struct CopyMethod {
    const char* name;
    fs::posix::Publish publish;
    fs::posix::DataPath data;
    // The data sits in a hidden temporary: the target folder shows it before
    // the name is taken, and a copy killed half way leaves it there.
    bool hiddenTemporary;
    bool writeBack = false; // through a WriteBack's thread; the same results with it
};

inline void PrintTo(const CopyMethod& method, std::ostream* out) {
    *out << method.name;
}

// One for the whole test program, whose thread ends with it.
inline fs::WriteBack& sharedWriteBack() {
    static struct Started {
        Started() { writeBack.start(u16(std::filesystem::temp_directory_path())); }
        fs::WriteBack writeBack;
    } shared;
    return shared.writeBack;
}

inline fs::posix::CopyOptions optionsFor(const CopyMethod& method) {
    fs::posix::CopyOptions options;
    options.publish = method.publish;
    options.data = method.data;
    if (method.writeBack) {
        options.writeBack = sharedWriteBack().queue();
        options.writeBackFromBytes = 0;
        options.writeBackPieceBytes = 64 << 10; // several pieces for the tests' files
    }
    return options;
}

using fs::posix::DataPath;
using fs::posix::Publish;

inline constexpr CopyMethod kCopyMethods[] = {
    {"Automatic", Publish::Automatic, DataPath::Automatic, false},
    {"AutomaticWithWriteBack", Publish::Automatic, DataPath::Automatic, false, true},
#ifdef __linux__
    {"AnonymousFile", Publish::AnonymousFile, DataPath::Automatic, false},
    {"AnonymousFileReadWrite", Publish::AnonymousFile, DataPath::ReadWrite, false},
    {"HiddenRename", Publish::HiddenRename, DataPath::Automatic, true},
    {"HiddenRenameReadWrite", Publish::HiddenRename, DataPath::ReadWrite, true},
#endif
    {"HiddenLink", Publish::HiddenLink, DataPath::Automatic, true},
    {"HiddenLinkReadWrite", Publish::HiddenLink, DataPath::ReadWrite, true},
    {"ExclusiveCreate", Publish::ExclusiveCreate, DataPath::Automatic, true},
    {"ExclusiveCreateReadWrite", Publish::ExclusiveCreate, DataPath::ReadWrite, true},
};

// The suffix GoogleTest gives each row.
struct CopyMethodName {
    template <typename Info> std::string operator()(const Info& info) const {
        return info.param.name;
    }
};

} // namespace fennotra::testing
