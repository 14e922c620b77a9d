#!/usr/bin/env bash
# Closing the show window the way a window manager does (WM_DELETE_WINDOW, as from the close button or
# Alt+F4) ends the show with status 0; --window starts it without the launcher.
source "$(dirname "${BASH_SOURCE[0]}")/launcher_dialog.sh"

# Sends WM_DELETE_WINDOW to window $1, as a window manager's close does; Xvfb runs none.
close_window() {
    python3 - "$1" <<'EOF'
import ctypes, sys

x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XFlush.argtypes = [ctypes.c_void_p]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
display = x11.XOpenDisplay(None)
window = int(sys.argv[1])
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
    sys.exit(1)
x11.XFlush(display)
EOF
}

window_close_cases() {
    local id status saw_show_window

    echo "--window starts the show without the dialog; closing its window ends it with status 0"
    start_xvfb 1024x768x24
    start_tesk --window 640x360 --no-sound
    id=$(wait_window 120 "TESK") || fail "no show window titled TESK"
    [ -z "$(windows_named "$dialog_title")" ] || fail "--window showed the launcher dialog"
    sleep 1
    close_window "$id" || fail "could not send the close request"
    wait_exit 60
    [ "$status" = 0 ] || fail "closing the show window ended with status $status"

    echo "PASS"
}

window_close_cases
