#include "console/machine/sdl/host_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <vector>

#if defined(SDL_VIDEO_DRIVER_X11) && defined(FONTEDIT_X11)
#include <X11/Xatom.h>
#endif

// SDL_syswm.h brings in Xlib where SDL was built for X11, with its macros (None, Bool,
// Status ...); they stay inside this file.

namespace machine {

#if defined(SDL_VIDEO_DRIVER_X11) && defined(FONTEDIT_X11)
namespace {

// The window ids of property `name` of `w`, or of its atoms (both are 32-bit lists).
bool ReadIds(Display* d, Window w, const char* name, Atom type, std::vector<unsigned long>& out) {
  const Atom property = XInternAtom(d, name, True);
  if (property == 0) return false;  // no client ever named it: nobody sets it
  Atom actual_type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, property, 0, 1024, False, type, &actual_type, &format, &count,
                         &left, &data) != Success)
    return false;
  const bool ok = data != nullptr && actual_type == type && format == 32;
  // Xlib hands 32-bit items back as longs.
  if (ok) out.assign(reinterpret_cast<unsigned long*>(data),
                     reinterpret_cast<unsigned long*>(data) + count);
  if (data) XFree(data);
  return ok;
}

bool X11WindowManagerDoesFullScreen(Display* d, int screen) {
  const Window root = RootWindow(d, screen);
  // A running EWMH window manager names a check window of its own on the root window and on
  // that window itself; a stale id from one that has gone names nothing.
  std::vector<unsigned long> check;
  if (!ReadIds(d, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, check) || check.empty())
    return false;
  std::vector<unsigned long> again;
  if (!ReadIds(d, Window(check[0]), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, again) ||
      again.empty() || again[0] != check[0])
    return false;
  std::vector<unsigned long> supported;
  if (!ReadIds(d, root, "_NET_SUPPORTED", XA_ATOM, supported)) return false;
  const Atom full = XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", True);
  for (unsigned long a : supported)
    if (full != 0 && a == full) return true;
  return false;
}

}  // namespace
#endif

bool WindowManagerDoesFullScreen(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11) && defined(FONTEDIT_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    Display* d = info.info.x11.display;
    XWindowAttributes a;
    if (XGetWindowAttributes(d, info.info.x11.window, &a) == 0) return true;
    return X11WindowManagerDoesFullScreen(d, XScreenNumberOfScreen(a.screen));
  }
#else
  (void)window;
#endif
  return true;
}

}  // namespace machine
