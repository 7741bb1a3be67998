// codepage.h: code page 1252 (Windows ANSI), the program's character set. Each byte's Unicode
// character, text to and from UTF-8 (the desktop's captions, clipboard and keyboard), and upper and lower
// case as the old desktop made them for this code page.
//
// Bytes 0x80..0x9F hold the typographic characters of the code page (the euro sign, quotes, dashes, S,
// Z and OE with their lower-case forms, Y with diaeresis); the five bytes the code page leaves unassigned
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same number, so every byte has
// a character and every such character comes back as the same byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace win {

// The Unicode character of a byte.
uint32_t unicode_of_ansi(uint8_t c);
// The byte of a Unicode character; nothing when the code page has no such character.
std::optional<uint8_t> ansi_of_unicode(uint32_t u);

// A whole text in UTF-8.
std::string utf8_of_ansi(std::string_view text);

// UTF-8 both ways. A character that is not one (a surrogate, a value past U+10FFFF) is written as U+FFFD.
// Reading takes the character of the sequence at `at` (< text.size()) and moves past it; a byte that does
// not begin a well-formed sequence (a stray continuation byte, a cut, overlong or out-of-range sequence)
// reads as U+FFFD and `at` moves one byte on.
inline constexpr uint32_t kReplacementCharacter = 0xFFFD;
void append_utf8(std::string& out, uint32_t u);
uint32_t next_utf8_character(std::string_view text, size_t& at);

// Upper and lower case: a..z and the accented letters of the code page (a grave to thorn without the
// division sign, y with diaeresis, s and z with caron, oe); sharp s and micro sign have no capital and
// stay as they are. Everything else is its own case.
uint8_t ansi_upper(uint8_t c);
uint8_t ansi_lower(uint8_t c);

} // namespace win
