/*
 * Implements ViewHost on Windows: a borderless popup window of its own class, using DefWindowProcW
 * as its procedure, holds a plug-in's editor view. createView obtains the view and a Frame that
 * forwards the view's resize requests to resizeView; attach sizes the window to the view, sets
 * that frame and attaches the view as HWND. detach and close undo these steps in reverse order,
 * and the destructor closes before destroying the window, so the view is removed while its parent
 * still exists.
 */
#include "tools/testhost/window/view_host_win32.h"

#include "tools/testhost/host_objects.h"

using namespace Steinberg;

namespace wintest {

namespace {

constexpr wchar_t kHostWindowClass[] = L"SovritaTestHostWnd";
constexpr wchar_t kEditorWindowClass[] = L"SovritaEditorWnd";

void registerHostClass() {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  // An already registered class is reused, so a second ViewHost in the same process skips a
  // duplicate registration.
  if (GetClassInfoExW(GetModuleHandleW(nullptr), kHostWindowClass, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = kHostWindowClass;
  RegisterClassExW(&wc);
}

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
class ViewHost::Frame : public testhost::RefCounted<IPlugFrame> {
 public:
  explicit Frame(ViewHost& host) : host_(host) {}
  tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override {
    return host_.resizeView(view, newSize);
  }
  tresult PLUGIN_API queryInterface(const TUID queriedIid, void** obj) override {
    return queryOwnInterface(queriedIid, obj);
  }

 private:
  ViewHost& host_;
};
#pragma GCC diagnostic pop

ViewHost::ViewHost() {
  registerHostClass();
  // A popup without borders at the screen's corner: its client area is where
  // the screen is read back.
  parent_ = CreateWindowExW(0, kHostWindowClass, L"Sovrita test host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0,
                            100, 100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  SetForegroundWindow(parent_);
}

ViewHost::~ViewHost() {
  close();
  if (parent_ != nullptr) DestroyWindow(parent_);
}

bool ViewHost::createView(Vst::IEditController* controller) {
  IPlugView* view = controller->createView(Vst::ViewType::kEditor);
  if (view == nullptr) return false;
  // owned() adopts the reference createView returned, so the IPtr releases it when reset.
  view_ = owned(view);
  frame_ = owned(new Frame(*this));
  return true;
}

bool ViewHost::attach() {
  // Nothing happens when createView has not succeeded or the view refuses HWND.
  if (!view_ || view_->isPlatformTypeSupported(kPlatformTypeHWND) != kResultTrue) return false;
  const ViewRect size = viewSize();
  // The parent takes the view's size before attached, so the view's window is created inside a
  // parent of its final size.
  SetWindowPos(parent_, nullptr, 0, 0, size.getWidth(), size.getHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
  view_->setFrame(frame_);
  // Only kResultOk counts as attached, so detach calls removed() only on a view that accepted the
  // parent.
  attached_ = view_->attached(parent_, kPlatformTypeHWND) == kResultOk;
  return attached_;
}

void ViewHost::detach() {
  if (!view_) return;
  if (attached_) view_->removed();
  attached_ = false;
  // Clearing the frame after removed() stops the view from calling back into this host.
  view_->setFrame(nullptr);
}

void ViewHost::close() {
  detach();
  view_ = nullptr;
  frame_ = nullptr;
}

// The first child of the editor's class, or null when the view has created none.
HWND ViewHost::child() const { return FindWindowExW(parent_, nullptr, kEditorWindowClass, nullptr); }

ViewRect ViewHost::viewSize() const {
  ViewRect size;
  if (view_) view_->getSize(&size);
  return size;
}

tresult ViewHost::resizeView(IPlugView* view, ViewRect* newSize) {
  if (view == nullptr || newSize == nullptr) return kInvalidArgument;
  // Each request is recorded before it is applied; for example, a request for 800 x 600 moves the
  // window to 0,0 at 800 x 600 and then passes the same rectangle to onSize.
  resizes_.push_back(*newSize);
  SetWindowPos(parent_, nullptr, 0, 0, newSize->getWidth(), newSize->getHeight(), SWP_NOZORDER | SWP_NOACTIVATE);
  view->onSize(newSize);
  return kResultTrue;
}

}  // namespace wintest
