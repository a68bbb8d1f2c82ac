// qntpair's lines on the console: UTF-8, one message a line.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace qntpair {

inline std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

// A line on stdout, as it is.
inline void Say(const std::wstring& line) {
  std::fputs(Utf8(line + L"\n").c_str(), stdout);
  std::fflush(stdout);
}

// A line on stderr, after "qntpair: ".
inline void Complain(const std::wstring& line) {
  std::fputs(Utf8(L"qntpair: " + line + L"\n").c_str(), stderr);
  std::fflush(stderr);
}

// A window handle as qntpair prints it and takes it: 0x1A2B3C.
inline std::wstring Hex(HWND window) {
  wchar_t text[32];
  std::swprintf(text, 32, L"0x%llX", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
  return text;
}

// Text in typographic quotes.
inline std::wstring Quoted(const std::wstring& text) { return L"\u201C" + text + L"\u201D"; }

}  // namespace qntpair
