// The independent list of Japan's holidays that the tests hold the page
// and the library to: tests/fixtures/japanese-holidays.txt, whose header
// says where it comes from.
#pragma once

#include <map>
#include <string>

// The list by day, "YYYY-MM-DD" to the holiday's name, the one-day laws'
// long names shortened as the page shortens them.
const std::map<std::string, std::string>& reference_holidays();

// "YYYY-MM-DD".
std::string day_key(int year, int month, int day);

// Text of code points in UTF-8, as pdftotext, the list and the tests have it.
std::string utf8(const char32_t* text);
