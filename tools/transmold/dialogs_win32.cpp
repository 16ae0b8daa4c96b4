// The porter's dialogs on Windows: MessageBoxW and the common open-file dialog.
#include <windows.h>
// windows.h first: the dialog header builds on it.
#include <commdlg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dialogs.h"
#include "dialogs_print.h"

namespace transmold {
namespace {

UINT icon_flag(BoxIcon icon) {
  switch (icon) {
    case BoxIcon::kError:
      return MB_ICONERROR;
    case BoxIcon::kInformation:
      return MB_ICONINFORMATION;
    case BoxIcon::kWarning:
      return MB_ICONWARNING;
  }
  return MB_ICONERROR;
}

std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size);
  return out;
}

std::string utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(size_t(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  out.resize(size_t(size - 1));
  return out;
}

}  // namespace

Dialogs::Dialogs(int&, char**&) {
  print_only_ = dialogs_print_only();
  have_display_ = !print_only_;
}

void Dialogs::show_message(const std::string& caption, const std::string& text, BoxIcon icon) {
  if (print_only_) {
    print_message(caption, text, icon);
    return;
  }
  MessageBoxW(nullptr, wide(text).c_str(), wide(caption).c_str(),
              MB_OK | MB_SETFOREGROUND | icon_flag(icon));
}

std::optional<std::string> Dialogs::choose_file(const std::string& title,
                                                const std::string& start_folder) {
  if (print_only_) {
    print_file_dialog(title, start_folder);
    return std::nullopt;
  }
  // The filter: its name, then its pattern, each ended by a NUL, and one NUL more.
  std::wstring filter = wide(kFilterName);
  filter += L'\0';
  filter += L"*.txt";
  filter += L'\0';
  const std::wstring wide_title = wide(title);
  const std::wstring folder = wide(start_folder);
  std::vector<wchar_t> chosen(32768, L'\0');
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.lpstrFilter = filter.c_str();
  dialog.lpstrFile = chosen.data();
  dialog.nMaxFile = DWORD(chosen.size());
  dialog.lpstrInitialDir = folder.c_str();
  dialog.lpstrTitle = wide_title.c_str();
  dialog.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  if (!GetOpenFileNameW(&dialog)) return std::nullopt;
  return utf8(chosen.data());
}

}  // namespace transmold
