/*
 * Finds a process's window class by comparing the _NET_WM_PID of each direct child of the X root
 * window with the pid. It makes one pass without waiting, and gives nullopt when no display opens
 * or no child matches.
 */
#include "tests/install/window_class.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vl::test {

std::optional<std::pair<std::string, std::string>> window_class_of(pid_t pid) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    std::optional<std::pair<std::string, std::string>> found;
    // True means look up without creating: None says the atom does not exist, so no window can
    // carry it.
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", True);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (pid_atom != None &&
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char* data = nullptr;
            // Xlib returns 32-bit properties as an array of unsigned long, even where that type is
            // 64 bits wide, hence the cast below.
            if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                                   &items, &after, &data) == Success &&
                data != nullptr && items == 1 &&
                *reinterpret_cast<unsigned long*>(data) == static_cast<unsigned long>(pid)) {
                XClassHint hint{};
                if (XGetClassHint(display, children[i], &hint)) {
                    // Copied first, because Xlib allocated both strings and they are freed next.
                    found = std::make_pair(std::string(hint.res_name), std::string(hint.res_class));
                    XFree(hint.res_name);
                    XFree(hint.res_class);
                }
            }
            if (data != nullptr) XFree(data);
        }
        XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

} // namespace vl::test
