// How a path splits into its folder and its name, on POSIX and on Windows.
// The platform is a parameter, so both sets of rules run and are tested on
// either; the default is the platform's own. Nothing here asks the system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace fennotra::fs {

enum class PathStyle { Posix, Windows };

#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// What ends a folder.
// POSIX: '/' only; a backslash or a colon is an ordinary file-name character.
// Windows: '\\', and '/' too: Windows takes it in paths, and a list written
//   with forward slashes must not put folder names into a copy's name.
constexpr std::u16string_view folderSeparators(PathStyle style) {
    return style == PathStyle::Windows ? u"\\/" : u"/";
}

// What ends the part before a name: the folder separators and, on Windows,
// the colon of a drive ("C:a.txt" is a.txt in drive C's current folder) or of
// a stream, whose name is what a file made under the path gets.
constexpr std::u16string_view separators(PathStyle style) {
    return style == PathStyle::Windows ? u"\\:/" : u"/";
}

constexpr char16_t preferredSeparator(PathStyle style = kNativePathStyle) {
    return style == PathStyle::Windows ? u'\\' : u'/';
}

// Bytes of a POSIX path are compared as the Latin-1 units they would be: a
// separator is ASCII, and no byte of a longer UTF-8 sequence is.
template <typename Char> constexpr bool isSeparator(Char c, PathStyle style = kNativePathStyle) {
    const auto unit = static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(c));
    return separators(style).find(unit) != std::u16string_view::npos;
}

constexpr bool isFolderSeparator(char16_t c, PathStyle style = kNativePathStyle) {
    return folderSeparators(style).find(c) != std::u16string_view::npos;
}

// Where a path's last part begins: after its last separator, else 0.
template <typename Char>
std::size_t nameStart(std::basic_string_view<Char> path, PathStyle style = kNativePathStyle) {
    for (std::size_t at = path.size(); at > 0; --at)
        if (isSeparator(path[at - 1], style))
            return at;
    return 0;
}

// The folder part of a path, its last separator kept ("C:" and "/" still name
// the drive or the root); empty when the path is a bare name. `folder + name`
// gives the path of a file beside it.
template <typename Char>
std::basic_string<Char> folderPart(std::basic_string_view<Char> path,
                                   PathStyle style = kNativePathStyle) {
    return std::basic_string<Char>(path.substr(0, nameStart(path, style)));
}
template <typename Char>
std::basic_string<Char> folderPart(const std::basic_string<Char>& path,
                                   PathStyle style = kNativePathStyle) {
    return folderPart(std::basic_string_view<Char>(path), style);
}

// The folder that holds a path, named as a folder is to be opened: without
// its last folder separator, but a root ("/", "\\") keeps it. A drive or a
// stream is not a folder here: "C:\\x\\list.txt:s" is in "C:\\x", and a
// bare name or "C:a.txt" in none (empty).
inline std::u16string containingFolder(std::u16string_view path,
                                       PathStyle style = kNativePathStyle) {
    const std::size_t separator = path.find_last_of(folderSeparators(style));
    if (separator == std::u16string_view::npos)
        return {};
    return std::u16string(path.substr(0, separator == 0 ? 1 : separator));
}

// What follows a path's last folder separator: a stream's or a drive-relative
// name stays whole ("C:a.exe").
inline std::u16string_view afterLastFolder(std::u16string_view path,
                                           PathStyle style = kNativePathStyle) {
    const std::size_t separator = path.find_last_of(folderSeparators(style));
    return separator == std::u16string_view::npos ? path : path.substr(separator + 1);
}

// A folder to open for the folder part above: "." for a bare name.
template <typename Char> std::basic_string<Char> openableFolder(std::basic_string<Char> folder) {
    if (folder.empty())
        folder.push_back(static_cast<Char>('.'));
    return folder;
}

// Everything after the last separator, or the whole path when it has none.
std::u16string fileNamePart(std::u16string_view path, PathStyle style = kNativePathStyle);

// The folder with one preferred separator at its end (never doubled); on
// Windows a trailing '/' does not count and gets a '\\' added.
std::u16string withTrailingSeparator(std::u16string_view folder,
                                     PathStyle style = kNativePathStyle);

} // namespace fennotra::fs
