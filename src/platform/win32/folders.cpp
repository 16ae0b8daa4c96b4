/*
 * Finds the user's roaming application data folder by asking the shell, then the APPDATA variable,
 * then settling for the current directory.
 */
#include "platform/folders.h"

#include <windows.h>
// windows.h first: the shell headers build on it.
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>

namespace ambiora {

std::filesystem::path roaming_data_folder() {
  PWSTR folder = nullptr;
  std::filesystem::path found;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &folder)))
    found = folder;
  // Needed after a failed call too; a null pointer is harmless here.
  CoTaskMemFree(folder);
  if (!found.empty()) return found;
  const wchar_t* appdata = _wgetenv(L"APPDATA");
  return std::filesystem::path(appdata && *appdata ? appdata : L".");
}

}  // namespace ambiora
