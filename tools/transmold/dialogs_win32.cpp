// The porter's dialogs on Windows: MessageBoxW and the system's open-file dialog
// (IFileOpenDialog, the one Explorer uses).
#include <windows.h>
// windows.h first: the shell's headers build on it.
#include <shobjidl.h>

#include <optional>
#include <string>

#include "dialogs.h"
#include "dialogs_print.h"

namespace transmold {
namespace {

// The switch has no default, so a compiler can warn when a new BoxIcon value lacks a case. A value
// outside the enumerators, possible through a cast, falls out of the switch and gets the error
// icon.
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

// Two calls: the first only measures, the second fills a string of exactly that size. The byte
// count is passed explicitly, so no terminator is counted: the two bytes of "é" give size 1. Empty
// text returns early because the API rejects a length of 0.
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(size > 0 ? size : 0), L'\0');
  if (size > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), size);
  return out;
}

// Length -1 makes the call count the terminator too: L"ab" gives size 3, and the resize cuts the
// string back to 2. Size 0 (failure) and size 1 (only the terminator) both come back as an empty
// string.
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
  // The temporary wide strings live until the end of this full expression, so their pointers stay
  // valid while the box is open.
  MessageBoxW(nullptr, wide(text).c_str(), wide(caption).c_str(),
              MB_OK | MB_SETFOREGROUND | icon_flag(icon));
}

std::optional<std::string> Dialogs::choose_file(const std::string& title,
                                                const std::string& start_folder) {
  if (print_only_) {
    print_file_dialog(title, start_folder);
    return std::nullopt;
  }
  // The shell dialog needs a single-threaded apartment. A failure here doesn't end the function,
  // because COM may already be running on this thread in another mode; CoCreateInstance decides
  // whether a dialog can be had.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  std::optional<std::string> chosen;
  IFileOpenDialog* dialog = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER,
                                 IID_PPV_ARGS(&dialog)))) {
    // Kept in a named variable because the filter holds only a pointer into it, which must outlive
    // the SetFileTypes call.
    const std::wstring filter_name = wide(kFilterName);
    const COMDLG_FILTERSPEC filter{filter_name.c_str(), L"*.txt"};
    dialog->SetFileTypes(1, &filter);
    dialog->SetTitle(wide(title).c_str());
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    // Adds to the dialog's own defaults instead of replacing them. FOS_FORCEFILESYSTEM limits the
    // choice to items with a file system path, which SIGDN_FILESYSPATH needs below.
    dialog->SetOptions(options | FOS_FILEMUSTEXIST | FOS_PATHMUSTEXIST | FOS_FORCEFILESYSTEM);
    // The shell names folders with backslashes only.
    std::wstring folder = wide(start_folder);
    for (wchar_t& c : folder)
      if (c == L'/') c = L'\\';
    IShellItem* start = nullptr;
    // A start folder that is empty or can't be parsed is skipped, and the dialog opens where the
    // system chooses.
    if (!folder.empty() &&
        SUCCEEDED(SHCreateItemFromParsingName(folder.c_str(), nullptr, IID_PPV_ARGS(&start)))) {
      dialog->SetFolder(start);
      start->Release();
    }
    IShellItem* result = nullptr;
    // Show also returns a failure code when the user cancels, so chosen then stays empty.
    if (SUCCEEDED(dialog->Show(nullptr)) && SUCCEEDED(dialog->GetResult(&result))) {
      PWSTR path = nullptr;
      if (SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) chosen = utf8(path);
      CoTaskMemFree(path);
      result->Release();
    }
    dialog->Release();
  }
  // Balances only a successful CoInitializeEx, which includes S_FALSE for COM already initialized.
  // It comes after the dialog's release, since no interface may be used once COM is shut down.
  if (SUCCEEDED(com)) CoUninitialize();
  return chosen;
}

}  // namespace transmold
