// The reason list comment.lst and the measure list comment2.lst in the program folder: plain
// Windows-1251 text, one entry per line, every line ended by CR LF, in the list's order. The
// server and the journal viewer both load them at start and rewrite them whole at close.
#pragma once

#include <string>
#include <vector>

namespace kavox::comments {

inline constexpr const char* kReasonListFileName = "comment.lst";
inline constexpr const char* kMeasureListFileName = "comment2.lst";

// The entries in file order, as UTF-8. Lines may end with CR LF, LF or CR; a line end after the
// last entry adds no empty entry. False (and an empty list) when the file cannot be read.
bool LoadCommentList(const std::string& path, std::vector<std::string>& entries);

// Writes every entry followed by CR LF, through a temporary file and a rename. False on failure.
bool SaveCommentList(const std::string& path, const std::vector<std::string>& entries);

// The lists' order: case-insensitive, locale-aware (stable).
void SortCommentList(std::vector<std::string>& list);
// Adds text unless an entry equals it regardless of letter case, then sorts the list. Returns
// true when it was added.
bool AddToCommentList(std::vector<std::string>& list, const std::string& text);

}  // namespace kavox::comments
