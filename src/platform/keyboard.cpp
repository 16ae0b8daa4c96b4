#include "platform/keyboard.h"

#include <array>

namespace ambiora {
namespace {

struct TypedKey {
  int code;
  const char* plain;
  const char* shifted;
};

// Searched in this order; the first key pressed in a pass wins.
constexpr std::array<TypedKey, 48> kTypedKeys{{
    {41, "`", "~"},  {2, "1", "!"},   {3, "2", "@"},  {4, "3", "#"},  {5, "4", "$"},
    {6, "5", "%"},   {7, "6", "^"},   {8, "7", "&"},  {9, "8", "*"},  {10, "9", "("},
    {11, "0", ")"},  {12, "-", "_"},  {13, "=", "+"}, {16, "q", "Q"}, {17, "w", "W"},
    {18, "e", "E"},  {19, "r", "R"},  {20, "t", "T"}, {21, "y", "Y"}, {22, "u", "U"},
    {23, "i", "I"},  {24, "o", "O"},  {25, "p", "P"}, {26, "[", "{"}, {27, "]", "}"},
    {30, "a", "A"},  {31, "s", "S"},  {32, "d", "D"}, {33, "f", "F"}, {34, "g", "G"},
    {35, "h", "H"},  {36, "j", "J"},  {37, "k", "K"}, {38, "l", "L"}, {39, ";", ":"},
    {40, "'", "\""}, {43, "\\", "|"}, {44, "z", "Z"}, {45, "x", "X"}, {46, "c", "C"},
    {47, "v", "V"},  {48, "b", "B"},  {49, "n", "N"}, {50, "m", "M"}, {51, ",", "<"},
    {52, ".", ">"},  {53, "/", "?"},  {57, " ", " "},
}};

bool valid(int code) {
  return code >= 0 && code < keys::kCount;
}

}  // namespace

void Keyboard::snapshot() {
  const std::bitset<keys::kCount> was_down = snap_.down;
  snap_ = window_.take_key_snapshot();
  if ((snap_.down & ~was_down).any()) ++presses_;
  // A release ends the press for every screen, also when the screen that sees it never asks
  // for that key: otherwise the next screen would take the key's next press for the old one.
  reported_ &= ~snap_.released;
}

bool Keyboard::key_held(int code) const {
  return valid(code) && snap_.down[code];
}

bool Keyboard::key_once(int code) {
  if (!valid(code)) return false;
  if (snap_.released[code]) return false;
  if (reported_[code]) return false;
  if (!snap_.down[code]) return false;
  reported_[code] = true;
  return true;
}

std::string Keyboard::typed_char() {
  bool shift = key_held(keys::LeftShift) || key_held(keys::RightShift);
  for (const TypedKey& key : kTypedKeys)
    if (key_once(key.code)) return shift ? key.shifted : key.plain;
  return {};
}

std::string key_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // No spoken name contains a character that another name replaces, so one pass per character
  // gives the same result as replacing each name in turn.
  for (char c : text) {
    switch (c) {
      case ',':
        out += "comma";
        break;
      case '-':
        out += "dash";
        break;
      case '\t':
        out += "tab";
        break;
      case '.':
        out += "dot";
        break;
      case '/':
        out += "slash";
        break;
      case ';':
        out += "semi";
        break;
      case '\'':
        out += "tick";
        break;
      case '<':
        out += "less";
        break;
      case '>':
        out += "greater";
        break;
      case '?':
        out += "question";
        break;
      case ':':
        out += "colon";
        break;
      case '"':
        out += "quote";
        break;
      case '!':
        out += "bang";
        break;
      case '_':
        out += "Underbar";
        break;
      case ' ':
        out += "space";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace ambiora
