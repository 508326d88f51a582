// Every text the windows show of their own, in Swedish in every locale. Both
// windows take them from here; the result lines are the runs' own
// (runs/entry_result.h), in English.
#pragma once

#include <cstddef>
#include <string>

namespace fennotra::ui {

inline constexpr char16_t kWindowCaption[] = u"Karvelund flytta bilder     version 1.0";
// Label1 before any list file has been loaded.
inline constexpr char16_t kNoListCaption[] = u"Bilder i vald fil:";
// Label1 once a list is loaded: "12 bilder i vald fil:".
inline std::u16string countCaption(std::size_t count) {
    const std::string digits = std::to_string(count);
    return std::u16string(digits.begin(), digits.end()) + u" bilder i vald fil:";
}

inline constexpr char16_t kBitBtn1Caption[] = u"Välj fil med bilder...";
inline constexpr char16_t kBitBtn2Caption[] = u"Kopiera bilderna till...";
inline constexpr char16_t kBitBtn3Caption[] = u"Radera bilderna...";
// "&" marks Alt+S; the name screen readers read has no mark.
inline constexpr char16_t kButton7Caption[] = u"&Stäng";
inline constexpr char16_t kButton7Name[] = u"Stäng";
inline constexpr char16_t kButton7Tooltip[] = u"Stänger Duzovorev";

// The list's context menu.
inline constexpr char16_t kCopyLineCommand[] = u"Kopiera rad";
inline constexpr char16_t kCopyAllLinesCommand[] = u"Kopiera alla rader";
inline constexpr char16_t kSaveListCommand[] = u"Spara listan som...";

// The dialogs.
inline constexpr char16_t kSaveDialogTitle[] = u"Spara listan som";
inline constexpr char16_t kTextFilesFilter[] = u"Textfiler (*.txt)";
inline constexpr char16_t kAllFilesFilter[] = u"Alla filer (*.*)";
inline constexpr char16_t kFolderChooserInstruction[] = u"Välj katalog att kopiera bilderna till";

// The runs' questions and their done notice. The copy question names the
// folder with its trailing separator; "\r\r" is the boxes' blank line.
inline constexpr char16_t kQuestionCaption[] = u"Fråga";
inline std::u16string copyQuestion(const std::u16string& targetFolder) {
    return u"Detta kopierar alla bilder i listan till " + targetFolder + u"\r\rFortsätta?";
}
inline constexpr char16_t kDeleteQuestion[] = u"Radera alla filer i listan?";
inline constexpr char16_t kDeleteWarning[] = u"OBS! Alla filer i listan raderas!\r\rFortsätta?";
inline constexpr char16_t kDoneNotice[] = u"Färdig!";
inline constexpr char16_t kDoneNoticeCaption[] = u"Information";

} // namespace fennotra::ui
