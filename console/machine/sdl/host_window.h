// What the host's window system says about a window where SDL's own record can be wrong.
//
// SDL asked for full screen records the desktop's size at once and leaves the rest to the
// window manager. Where none acts on the request (no window manager at all, or one without the
// desktop's full-screen protocol, such as twm), the window keeps its size while SDL lays the
// picture out for the desktop's, and the picture is cut off. The window backend asks here
// first and, where nobody would act, makes the window cover the display itself.
#pragma once

struct SDL_Window;

namespace machine {

// True when a window manager makes a window full screen on request (on X11: one that names
// _NET_WM_STATE_FULLSCREEN among the states it supports). Also true where the window system
// cannot be asked (not X11): there SDL's full screen is all there is.
bool WindowManagerDoesFullScreen(SDL_Window* window);

}  // namespace machine
