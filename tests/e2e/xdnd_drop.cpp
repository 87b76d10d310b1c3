// SPDX-License-Identifier: LGPL-2.1-or-later
// Drops one file on a window as a file manager would, by the X drag-and-drop
// protocol (XDND): enter, position, and on the window's acceptance the drop;
// then its request for the file's URI is answered, and its finish awaited.
// xdotool drags no files, so the end-to-end test of dropping uses this.
//   xdnd_drop WINDOW_ID FILE     exit 0 once the window has taken the drop
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// file:// and the path, with every byte outside the unreserved set and '/'
// as %XX.
std::string fileUri(const std::string& path) {
  std::string uri = "file://";
  // The byte is unsigned so that one above 127 prints as two hex digits; a negative char would be
  // widened and print as more. A space becomes %20.
  for (unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      uri += char(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      uri += hex;
    }
  }
  // In text/uri-list each line ends in CR and LF.
  return uri + "\r\n";
}

// False lets the server create a name that no client has used yet, so none of the atoms comes back
// as None.
struct Atoms {
  explicit Atoms(Display* d)
      : aware(XInternAtom(d, "XdndAware", False)),
        enter(XInternAtom(d, "XdndEnter", False)),
        position(XInternAtom(d, "XdndPosition", False)),
        status(XInternAtom(d, "XdndStatus", False)),
        drop(XInternAtom(d, "XdndDrop", False)),
        finished(XInternAtom(d, "XdndFinished", False)),
        selection(XInternAtom(d, "XdndSelection", False)),
        copy(XInternAtom(d, "XdndActionCopy", False)),
        uri_list(XInternAtom(d, "text/uri-list", False)) {}
  Atom aware, enter, position, status, drop, finished, selection, copy, uri_list;
};

// With an empty event mask the server delivers the message to the client that created the target
// window. The flush sends it out at once, since the main loop may sleep next.
void send(Display* d, Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0, e.xclient.data.l[1] = l1, e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3, e.xclient.data.l[4] = l4;
  XSendEvent(d, target, False, NoEventMask, &e);
  XFlush(d);
}

int fail(const char* why) {
  std::fprintf(stderr, "xdnd_drop: %s\n", why);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: xdnd_drop WINDOW_ID FILE");
  Display* d = XOpenDisplay(nullptr);
  if (!d) return fail("no display");
  // Base 0 accepts a window id in decimal or as 0x and hex digits.
  const auto target = Window(std::strtoul(argv[1], nullptr, 0));
  // The path goes into the URI as given, so FILE has to be absolute.
  const std::string uri = fileUri(argv[2]);
  const Atoms atom(d);

  // The window says which version of the protocol it speaks.
  Atom type;
  int format;
  unsigned long items, rest;
  unsigned char* data = nullptr;
  // A missing property still returns Success, but with no items, hence the second test.
  if (XGetWindowProperty(d, target, atom.aware, 0, 1, False, AnyPropertyType, &type, &format, &items, &rest, &data) !=
          Success ||
      items == 0)
    return fail("the window takes no drops (no XdndAware)");
  // Xlib hands out format-32 data as longs, which is why the value is read as an Atom. Both sides
  // then speak the lower version, at most 5.
  const long version = std::min<long>(5, *reinterpret_cast<Atom*>(data));
  XFree(data);

  // This window is never mapped. It stands for the drag's source, owning the selection and
  // receiving the target's replies, so it must exist before the first message names it.
  const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, atom.selection, source, CurrentTime);
  XWindowAttributes attributes;
  XGetWindowAttributes(d, target, &attributes);
  int x = 0, y = 0;
  Window child;
  // XdndPosition carries root coordinates, so the middle of the target is translated first.
  XTranslateCoordinates(d, target, DefaultRootWindow(d), attributes.width / 2, attributes.height / 2, &x, &y, &child);

  // The version sits in the top byte, 5 giving 0x05000000. The clear lowest bit says that the
  // types are all listed in this message.
  send(d, target, atom.enter, long(source), version << 24, long(atom.uri_list), 0, 0);
  // Both coordinates share one long: 300,200 is sent as 0x012C00C8.
  send(d, target, atom.position, long(source), 0, long(x) << 16 | y, CurrentTime, long(atom.copy));
  // One limit of ten seconds covers the whole exchange, not each step.
  const time_t give_up = time(nullptr) + 10;
  bool dropped = false;
  while (time(nullptr) < give_up) {
    // XNextEvent would block and the limit would never be checked, so it is called only when an
    // event is waiting.
    if (!XPending(d)) {
      struct timespec pause = {0, 10'000'000};
      nanosleep(&pause, nullptr);
      continue;
    }
    XEvent e;
    XNextEvent(d, &e);
    // A target may send more than one status; the flag keeps the drop from being sent twice.
    if (e.type == ClientMessage && Atom(e.xclient.message_type) == atom.status && !dropped) {
      if (!(e.xclient.data.l[1] & 1)) return fail("the window refused the file");
      send(d, target, atom.drop, long(source), 0, CurrentTime, 0, 0);
      dropped = true;
    } else if (e.type == SelectionRequest) {
      const XSelectionRequestEvent& r = e.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.requestor = r.requestor;
      reply.xselection.selection = r.selection;
      reply.xselection.target = r.target;
      reply.xselection.time = r.time;
      // None tells the requestor that the conversion was refused. It stays so for any target but
      // the URI list.
      reply.xselection.property = None;
      if (r.target == atom.uri_list) {
        // The data must be in the property before the notification goes out, because the requestor
        // reads it on receiving that.
        XChangeProperty(d, r.requestor, r.property, atom.uri_list, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uri.data()), int(uri.size()));
        reply.xselection.property = r.property;
      }
      XSendEvent(d, r.requestor, False, NoEventMask, &reply);
      XFlush(d);
    } else if (e.type == ClientMessage && Atom(e.xclient.message_type) == atom.finished) {
      XCloseDisplay(d);
      return 0;
    }
  }
  return fail(dropped ? "the window did not finish the drop" : "the window did not answer");
}
