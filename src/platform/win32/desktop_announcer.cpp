#include "platform/win32/desktop_announcer.h"

#include <oleauto.h>
#include <uiautomationcore.h>

#include <atomic>
#include <string>

#include "platform/win32/wide.h"

namespace ambiora {
namespace {

// The values of the system's NotificationKind and NotificationProcessing (the compiler's
// headers do not have them yet).
constexpr int kNotificationKindOther = 4;
// Said at once, cutting off what is being said (NVDA, for one, cancels its speech for it).
constexpr int kProcessingImportantMostRecent = 1;
// Said after what is being said.
constexpr int kProcessingAll = 2;

using HostProviderFromHwnd = HRESULT(WINAPI*)(HWND, IRawElementProviderSimple**);

// A function of a library loaded at run time, by name; null when the library has none.
template <typename Function>
Function system_function(HMODULE library, const char* name) {
  // Through the generic function type, which every function pointer converts to and back.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// A string the callee borrows for the length of a call.
class Bstr {
 public:
  explicit Bstr(const std::wstring& text)
      : value_(SysAllocStringLen(text.data(), UINT(text.size()))) {}
  ~Bstr() { SysFreeString(value_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_;
};

}  // namespace

// The window's element: it has no properties or patterns of its own, so UI Automation takes
// them from the window itself (its host provider). UI Automation calls it from threads of its
// own; it only reads what never changes.
struct UiaAnnouncer::Element final : IRawElementProviderSimple {
  Element(HWND window, HostProviderFromHwnd host) : window(window), host(host) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == __uuidof(IUnknown) || iid == __uuidof(IRawElementProviderSimple)) {
      *out = static_cast<IRawElementProviderSimple*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override {
    if (!options) return E_POINTER;
    *options = ProviderOptions_ServerSideProvider;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID, IUnknown** pattern) override {
    if (!pattern) return E_POINTER;
    *pattern = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID, VARIANT* value) override {
    if (!value) return E_POINTER;
    VariantInit(value);  // empty: the host provider answers
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    return host(window, out);
  }

  const HWND window;
  const HostProviderFromHwnd host;
  std::atomic<ULONG> references{1};
};

UiaAnnouncer::UiaAnnouncer(HWND window) {
  // Only the system's own copy: never one planted in the current folder.
  library_ = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!library_ || !window) return;
  auto host = system_function<HostProviderFromHwnd>(library_, "UiaHostProviderFromHwnd");
  listening_ = system_function<ClientsListening>(library_, "UiaClientsAreListening");
  disconnect_ = system_function<Disconnect>(library_, "UiaDisconnectProvider");
  auto raise = system_function<RaiseNotification>(library_, "UiaRaiseNotificationEvent");
  if (!host || !listening_ || !raise) return;
  element_ = new Element(window, host);
  raise_ = raise;
}

UiaAnnouncer::~UiaAnnouncer() {
  disconnect();
  if (library_) FreeLibrary(library_);
}

void UiaAnnouncer::disconnect() {
  if (!element_) return;
  if (disconnect_) disconnect_(element_);
  element_->Release();
  element_ = nullptr;
  raise_ = nullptr;
}

bool UiaAnnouncer::announce(std::string_view text, bool interrupt) {
  if (!raise_ || !element_) return false;
  if (!listening_()) return false;
  const Bstr display(wide_from_utf8(text));
  // Every announcement has an activity of its own: NVDA drops events that repeat the sender, the
  // kind, the processing and the activity in quick succession.
  const Bstr activity(L"Ambiora." + std::to_wstring(++sequence_));
  const int processing = interrupt ? kProcessingImportantMostRecent : kProcessingAll;
  return SUCCEEDED(
      raise_(element_, kNotificationKindOther, processing, display.get(), activity.get()));
}

}  // namespace ambiora
