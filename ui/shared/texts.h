// Every text the windows show of their own, in Swedish in every locale. Both
// windows take them from here; the runs' questions and notices and the result
// lines are the runs' own (runs/).
#pragma once

namespace fennotra::ui {

inline constexpr char16_t kWindowCaption[] = u"Karvelund flytta bilder     version 1.0";
// Label1 before any list file has been loaded.
inline constexpr char16_t kNoListCaption[] = u"Bilder i vald fil:";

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

} // namespace fennotra::ui
