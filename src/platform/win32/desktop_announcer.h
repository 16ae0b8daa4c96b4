#pragma once
// Texts handed to the running screen reader as UI Automation notification events, raised from
// the window's own element. NVDA, JAWS and Narrator speak these events of the foreground
// window, so one mechanism of the system serves all of them and no screen reader's own library
// has to ship with the program. The events exist from Windows 10 version 1709; the functions are
// looked up at run time, so the program still starts where they are missing (it then says so).
#include <windows.h>

#include <cstdint>
#include <string_view>

namespace ambiora {

class UiaAnnouncer {
 public:
  explicit UiaAnnouncer(HWND window);
  ~UiaAnnouncer();
  UiaAnnouncer(const UiaAnnouncer&) = delete;
  UiaAnnouncer& operator=(const UiaAnnouncer&) = delete;

  // Whether this system raises notification events at all.
  bool available() const { return raise_ != nullptr; }
  // Has the screen reader say text: interrupting what it says, or after it. False when the text
  // reached nobody (no notification events here, or no client listening for them).
  bool announce(std::string_view text, bool interrupt);
  // The window goes: the element is taken away from the clients that hold it.
  void disconnect();

 private:
  struct Element;
  // The system's functions, found at run time.
  using RaiseNotification = HRESULT(WINAPI*)(Element* element, int kind, int processing,
                                             wchar_t* text, wchar_t* activity);
  using ClientsListening = BOOL(WINAPI*)();
  using Disconnect = HRESULT(WINAPI*)(Element* element);

  HMODULE library_ = nullptr;
  RaiseNotification raise_ = nullptr;
  ClientsListening listening_ = nullptr;
  Disconnect disconnect_ = nullptr;
  Element* element_ = nullptr;
  uint64_t sequence_ = 0;
};

}  // namespace ambiora
