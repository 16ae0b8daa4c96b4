#pragma once
// The part of a text a braille display of a given width shows, and moving that window over a
// text longer than the display (the display's own keys for the next and the previous window).
#include <cstddef>
#include <string>
#include <string_view>

namespace ambiora {

// How many characters (code points) the UTF-8 text holds; a damaged byte counts as one.
size_t braille_length(std::string_view text);
// The characters from offset on, exactly cells of them (blanks after the end), as UTF-8.
std::string braille_window(std::string_view text, size_t offset, size_t cells);
// Where the window starts after moving one display width on or back; it never leaves the text.
size_t next_braille_window(std::string_view text, size_t offset, size_t cells);
size_t previous_braille_window(size_t offset, size_t cells);

}  // namespace ambiora
