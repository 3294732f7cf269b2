/* A drag source for the end-to-end test: drops files and folders on an X
 * window through the XDND protocol, as a file manager would.
 *
 *   xdnd_drop [--timeout SECONDS] TITLE PATH...
 *
 * TITLE is the WM_NAME of the target's top-level window (the first viewable
 * one that is XDND-aware); each PATH is an absolute POSIX path. The drop goes
 * to the window's centre. The program returns after the target's
 * XdndFinished, so the whole drop has been handled by then.
 * Exit codes: 0 finished, 1 usage or X failure, 2 no such window, 3 refused,
 * 4 time-out. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

/* The values are the process exit codes, so renumbering one changes what a calling script sees. */
enum { kFinished = 0, kFailed = 1, kNoWindow = 2, kRefused = 3, kTimeout = 4 };

static Display* dpy;
static Window source;
/* Interned once in main before any window is searched; the helpers below read them as globals. */
static Atom a_aware, a_selection, a_enter, a_position, a_status, a_drop, a_finished, a_leave,
    a_copy, a_uri_list, a_targets, a_timestamp;
/* Built before the display opens and freed only after XdndFinished, since AnswerSelection may have
   to send it at any point in between. */
static char* uri_list;
/* One server time serves the whole drag: selection ownership, the position and drop messages, and
   the TIMESTAMP answer. */
static Time drag_time;

/* Monotonic, so that a change of the wall clock cannot stretch or cut short a wait. */
static double Now(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

/* file:// URIs, percent-encoded, each line ended by CR LF (Wine needs both). */
static char* UriList(int count, char** paths) {
  size_t size = 1;
  for (int i = 0; i < count; ++i) size += 7 + 3 * strlen(paths[i]) + 2;
  char* out = malloc(size);
  char* p = out;
  for (int i = 0; i < count; ++i) {
    p += sprintf(p, "file://");
    /* Read as unsigned, because a signed byte above 0x7F would be widened to a negative int and
       print as more than two hex digits. UTF-8 bytes C3 A9 become %C3%A9. */
    for (const unsigned char* c = (const unsigned char*)paths[i]; *c; ++c) {
      if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
          strchr("/-_.~", *c)) {
        *p++ = (char)*c;
      } else {
        p += sprintf(p, "%%%02X", *c);
      }
    }
    *p++ = '\r';
    *p++ = '\n';
  }
  *p = '\0';
  return out;
}

static int NameIs(Window w, const char* title) {
  char* name = NULL;
  int same = XFetchName(dpy, w, &name) && name && strcmp(name, title) == 0;
  if (name) XFree(name);
  return same;
}

/* The XDND version the window announces in its property, or -1 when it has none or one of another
   shape. */
static long AwareVersion(Window w) {
  Atom type;
  int format;
  unsigned long n, rest;
  unsigned char* data = NULL;
  long version = -1;
  if (XGetWindowProperty(dpy, w, a_aware, 0, 1, False, AnyPropertyType, &type, &format, &n, &rest,
                         &data) == Success &&
      data && n == 1 && format == 32) {
    /* Xlib hands back format 32 data as an array of long, even where long has 64 bits. */
    version = *(long*)data;
  }
  if (data) XFree(data);
  return version;
}

/* Depth-first over the tree, so that it works with or without a window
 * manager's frames around the program's windows. */
static Window FindTarget(Window w, const char* title, int depth, long* version) {
  XWindowAttributes attributes;
  /* Depth 0 is the root window itself, which is never a candidate. A window that fails any test is
     still searched for matching children. */
  if (depth > 0 && XGetWindowAttributes(dpy, w, &attributes) &&
      attributes.map_state == IsViewable && NameIs(w, title)) {
    long v = AwareVersion(w);
    if (v >= 0) {
      *version = v;
      return w;
    }
  }
  /* Candidates therefore lie at most three levels below the root. */
  if (depth >= 3) return None;
  Window root, parent, *children = NULL;
  unsigned int n = 0;
  Window found = None;
  if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
    /* XQueryTree lists children from bottom to top, so counting down tries the topmost window
       first. */
    for (unsigned int i = n; i-- > 0 && found == None;) {
      found = FindTarget(children[i], title, depth + 1, version);
    }
  }
  if (children) XFree(children);
  return found;
}

static void Send(Window target, Atom type, long l1, long l2, long l3, long l4) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.display = dpy;
  e.xclient.window = target;
  e.xclient.message_type = type;
  e.xclient.format = 32;
  /* Each message names the source window, which is where the target sends its status and finished
     replies. */
  e.xclient.data.l[0] = (long)source;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  e.xclient.data.l[4] = l4;
  XSendEvent(dpy, target, False, NoEventMask, &e);
  /* Needed for XdndLeave above all: main returns right after sending it, and a message left in
     Xlib's buffer would be lost. */
  XFlush(dpy);
}

static void AnswerSelection(const XSelectionRequestEvent* r) {
  XEvent reply;
  memset(&reply, 0, sizeof reply);
  reply.xselection.type = SelectionNotify;
  reply.xselection.requestor = r->requestor;
  reply.xselection.selection = r->selection;
  reply.xselection.target = r->target;
  reply.xselection.time = r->time;
  /* Older requestors may pass no property; by convention the target atom then names it. */
  reply.xselection.property = r->property != None ? r->property : r->target;
  if (r->target == a_uri_list) {
    XChangeProperty(dpy, r->requestor, reply.xselection.property, a_uri_list, 8, PropModeReplace,
                    (unsigned char*)uri_list, (int)strlen(uri_list));
  } else if (r->target == a_targets) {
    Atom targets[] = {a_targets, a_timestamp, a_uri_list};
    XChangeProperty(dpy, r->requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                    (unsigned char*)targets, 3);
  } else if (r->target == a_timestamp) {
    /* Format 32 data must be passed as long, whatever the width of long. */
    long t = (long)drag_time;
    XChangeProperty(dpy, r->requestor, reply.xselection.property, XA_INTEGER, 32, PropModeReplace,
                    (unsigned char*)&t, 1);
  } else {
    /* A property of None tells the requestor that the conversion was refused, so it need not wait. */
    reply.xselection.property = None;
  }
  XSendEvent(dpy, r->requestor, False, NoEventMask, &reply);
  XFlush(dpy);
}

/* Serves selection requests until a client message of `type` arrives. */
static int WaitFor(Atom type, double seconds, XClientMessageEvent* out) {
  double end = Now() + seconds;
  int fd = ConnectionNumber(dpy);
  for (;;) {
    /* Empty Xlib's own queue before select: events already read from the socket would not wake it.
       Client messages of other types are discarded here. */
    while (XPending(dpy)) {
      XEvent e;
      XNextEvent(dpy, &e);
      if (e.type == SelectionRequest) {
        AnswerSelection(&e.xselectionrequest);
      } else if (e.type == ClientMessage && e.xclient.message_type == type) {
        *out = e.xclient;
        return 1;
      }
    }
    double left = end - Now();
    if (left <= 0) return 0;
    fd_set fds;
    FD_ZERO(&fds);
    FD_SET(fd, &fds);
    /* Whole seconds and the rest in microseconds: 1.25 s left gives {1, 250000}. */
    struct timeval tv = {(long)left, (long)((left - (long)left) * 1e6)};
    select(fd + 1, &fds, NULL, NULL, &tv);
  }
}

/* A server time stamp for the selection, from a property change of our own. */
static Time ServerTime(void) {
  XEvent e;
  /* Appending zero bytes changes nothing in the property but still makes the server send a
     PropertyNotify carrying its time. */
  XChangeProperty(dpy, source, XA_WM_NAME, XA_STRING, 8, PropModeAppend, NULL, 0);
  /* Blocks until the event comes, so the source window must have been created with
     PropertyChangeMask. */
  XWindowEvent(dpy, source, PropertyChangeMask, &e);
  return e.xproperty.time;
}

int main(int argc, char** argv) {
  double timeout = 120;
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "--timeout") == 0) {
    timeout = atof(argv[2]);
    first = 3;
  }
  /* A title and at least one path must remain: with "--timeout 5 T /p", argc is 5 and first is 3,
     leaving exactly 2. */
  if (argc - first < 2) {
    fprintf(stderr, "usage: xdnd_drop [--timeout SECONDS] TITLE PATH...\n");
    return kFailed;
  }
  const char* title = argv[first];
  uri_list = UriList(argc - first - 1, argv + first + 1);

  dpy = XOpenDisplay(NULL);
  if (!dpy) {
    fprintf(stderr, "xdnd_drop: cannot open the display\n");
    return kFailed;
  }
  a_aware = XInternAtom(dpy, "XdndAware", False);
  a_selection = XInternAtom(dpy, "XdndSelection", False);
  a_enter = XInternAtom(dpy, "XdndEnter", False);
  a_position = XInternAtom(dpy, "XdndPosition", False);
  a_status = XInternAtom(dpy, "XdndStatus", False);
  a_drop = XInternAtom(dpy, "XdndDrop", False);
  a_finished = XInternAtom(dpy, "XdndFinished", False);
  a_leave = XInternAtom(dpy, "XdndLeave", False);
  a_copy = XInternAtom(dpy, "XdndActionCopy", False);
  a_uri_list = XInternAtom(dpy, "text/uri-list", False);
  a_targets = XInternAtom(dpy, "TARGETS", False);
  a_timestamp = XInternAtom(dpy, "TIMESTAMP", False);

  Window root = DefaultRootWindow(dpy);
  long version = 0;
  Window target = FindTarget(root, title, 0, &version);
  if (target == None) {
    fprintf(stderr, "xdnd_drop: no XDND-aware window named \"%s\"\n", title);
    return kNoWindow;
  }
  /* The protocol spoken is the lower of the target's version and 5. */
  if (version > 5) version = 5;

  XSetWindowAttributes wa;
  wa.event_mask = PropertyChangeMask;
  /* Never mapped; it exists to own the selection and to receive the replies. */
  source = XCreateWindow(dpy, root, -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                         CWEventMask, &wa);
  drag_time = ServerTime();
  XSetSelectionOwner(dpy, a_selection, source, drag_time);
  /* XSetSelectionOwner reports no failure itself, so ownership is read back. It has to be held
     before XdndEnter, as the target may request the data from then on. */
  if (XGetSelectionOwner(dpy, a_selection) != source) {
    fprintf(stderr, "xdnd_drop: cannot own XdndSelection\n");
    return kFailed;
  }

  XWindowAttributes attributes;
  XGetWindowAttributes(dpy, target, &attributes);
  int x, y;
  Window child;
  /* XdndPosition wants root coordinates, not the target's own. */
  XTranslateCoordinates(dpy, target, root, attributes.width / 2, attributes.height / 2, &x, &y,
                        &child);

  /* The version goes in the top byte: 5 gives 0x05000000. Bit 0 stays clear, meaning that the
     types offered, here just one, all fit in this message. */
  Send(target, a_enter, version << 24, (long)a_uri_list, None, None);
  /* x goes in the high 16 bits, y in the low: 300,200 gives 0x012C00C8. The mask keeps a negative
     y from overwriting x. */
  Send(target, a_position, 0, ((long)x << 16) | (y & 0xFFFF), (long)drag_time, (long)a_copy);
  XClientMessageEvent status;
  if (!WaitFor(a_status, 10, &status)) {
    fprintf(stderr, "xdnd_drop: no XdndStatus from the target\n");
    Send(target, a_leave, 0, 0, 0, 0);
    return kTimeout;
  }
  /* Bit 0 of the status says whether the target would accept a drop at this point. */
  if (!(status.data.l[1] & 1)) {
    fprintf(stderr, "xdnd_drop: the target refused the drop\n");
    Send(target, a_leave, 0, 0, 0, 0);
    return kRefused;
  }
  Send(target, a_drop, 0, (long)drag_time, 0, 0);
  XClientMessageEvent finished;
  /* Selection requests are served during this wait too; the target usually fetches the URI list
     only after the drop. The command line's time-out applies here alone, the status wait being
     fixed at 10 s. */
  if (!WaitFor(a_finished, timeout, &finished)) {
    fprintf(stderr, "xdnd_drop: no XdndFinished within %.0f s\n", timeout);
    return kTimeout;
  }
  XCloseDisplay(dpy);
  free(uri_list);
  return kFinished;
}
