#pragma once
// What the dialogs of every system share: the file filter, and the lines that stand for the
// boxes when nothing may be shown (TRANSMOLD_NO_GUI=1).
#include <string>

#include "dialogs.h"

namespace transmold {

inline constexpr const char* kFilterName = "text files (*.txt) | *.txt";

// Whether TRANSMOLD_NO_GUI=1 asks for printed boxes.
bool dialogs_print_only();
// "caption|text|icon" on standard output.
void print_message(const std::string& caption, const std::string& text, BoxIcon icon);
// "dialog|title|filter|folder" on standard output.
void print_file_dialog(const std::string& title, const std::string& start_folder);

}  // namespace transmold
