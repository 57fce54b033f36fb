#!/usr/bin/python3
"""Launches an autostart entry the way GNOME-type desktops do: through GLib's
Gio.DesktopAppInfo. Prints "refused" when GLib will not load the entry,
"launched" when it started the program it names."""

import sys

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

try:
    info = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])
except (GLib.Error, TypeError):  # NULL: GLib refused the entry
    info = None
if info is None:
    print("refused")
    sys.exit(0)
print("launched" if info.launch([], None) else "not launched")
