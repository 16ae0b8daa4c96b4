/*
 * Names the indexes into the key bitsets of KeyLatch and Keyboard; the typing table in
 * keyboard.cpp repeats many of these codes as bare numbers, so a value changed here must change
 * there too.
 */
#pragma once
// Physical key codes: the keyboard scan code, extended keys with 128 added.
namespace ambiora::keys {
// Exclusive upper bound: press, release, key_held and key_once turn away codes outside 0 to 255
// before indexing, because bitset's operator[] checks no range.
inline constexpr int kCount = 256;
inline constexpr int Escape = 1;
// Zero sits after nine: the 5 key is Digit1 + 4 = 6, but the 0 key is Digit1 + 9.
inline constexpr int Digit1 = 2;  // ... Digit0 = 11
inline constexpr int Minus = 12;
inline constexpr int Equals = 13;
inline constexpr int Backspace = 14;
inline constexpr int Tab = 15;
// Letter codes follow the keyboard rows, not the alphabet, so they cannot be computed from a
// character.
inline constexpr int Q = 16;
inline constexpr int W = 17;
inline constexpr int E = 18;
inline constexpr int R = 19;
inline constexpr int T = 20;
inline constexpr int Y = 21;
inline constexpr int U = 22;
inline constexpr int I = 23;
inline constexpr int O = 24;
inline constexpr int P = 25;
inline constexpr int Enter = 28;
inline constexpr int LeftControl = 29;
inline constexpr int A = 30;
inline constexpr int S = 31;
inline constexpr int D = 32;
inline constexpr int F = 33;
inline constexpr int G = 34;
inline constexpr int H = 35;
inline constexpr int J = 36;
inline constexpr int K = 37;
inline constexpr int L = 38;
inline constexpr int Grave = 41;
inline constexpr int LeftShift = 42;
inline constexpr int Z = 44;
inline constexpr int X = 45;
inline constexpr int C = 46;
inline constexpr int V = 47;
inline constexpr int B = 48;
inline constexpr int N = 49;
inline constexpr int M = 50;
inline constexpr int RightShift = 54;
inline constexpr int Space = 57;
inline constexpr int F1 = 59;
inline constexpr int F2 = 60;
inline constexpr int F3 = 61;
inline constexpr int F4 = 62;
inline constexpr int F5 = 63;
// LeftControl's 29 + 128.
inline constexpr int RightControl = 157;
inline constexpr int Home = 199;
inline constexpr int Up = 200;
inline constexpr int PageUp = 201;
inline constexpr int Left = 203;
inline constexpr int Right = 205;
inline constexpr int End = 207;
inline constexpr int Down = 208;
inline constexpr int PageDown = 209;
inline constexpr int Delete = 211;
}  // namespace ambiora::keys
