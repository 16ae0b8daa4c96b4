/*
 * Checks two text functions against tables: key_name, which puts words in place of punctuation,
 * and join_arguments, which makes one text from the separate parameters of a command line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/keyboard.h"

namespace ambiora {
namespace {

TEST(Keyname, SpellsOutPunctuation) {
  struct Case {
    std::string text, spoken;
  };
  const std::vector<Case> cases = {
      {",", "comma"},
      {"-", "dash"},
      {"\t", "tab"},
      {".", "dot"},
      {"/", "slash"},
      {";", "semi"},
      {"'", "tick"},
      {"<", "less"},
      {">", "greater"},
      {"?", "question"},
      {":", "colon"},
      {"\"", "quote"},
      {"!", "bang"},
      {"_", "Underbar"},
      {" ", "space"},
      {"a", "a"},
      {"%", "%"},
      {"", ""},
      // inside a longer text, without added blanks
      {"a.b", "adotb"},
      {"x, y", "xcommaspacey"},
      {"--", "dashdash"},
  };
  for (const Case& c : cases) EXPECT_EQ(key_name(c.text), c.spoken) << "text: " << c.text;
}

TEST(CommandLine, JoinsParametersWithoutQuotes) {
  struct Case {
    std::vector<std::string_view> parameters;
    std::string joined;
  };
  // In the third row a quoted path was split at its blank: the pieces are joined again with one
  // blank and the quotes dropped. Blanks at the end go too, so a parameter with two trailing
  // blanks followed by a lone blank gives just "trailing".
  const std::vector<Case> cases = {
      {{}, ""},
      {{"env/cave.env"}, "env/cave.env"},
      {{"\"/home/me/my", "cave.env\""}, "/home/me/my cave.env"},
      {{"a", "b", "c"}, "a b c"},
      {{"trailing  ", " "}, "trailing"},
      {{"\"\""}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(join_arguments(c.parameters), c.joined);
}

}  // namespace
}  // namespace ambiora
