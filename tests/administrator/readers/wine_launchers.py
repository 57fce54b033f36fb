#!/usr/bin/python3
"""Runs the bytes that the logon launcher tests pin (launcher_files_test.cpp)
through the real Windows readers under Wine: cmd for the batch file, regedit
and CreateProcessW for the registry file. Too slow and heavy for every CI run
(Wine and mingw-w64 are large, the first start of a Wine prefix takes about a
minute), so it is run by hand:

    apt-get install wine wine64 gcc-mingw-w64-x86-64-win32
    tests/administrator/readers/wine_launchers.py

It works in /tmp/halvora-wine (removed first) and prints one line per case
with what the stand-in runtime received; every "new" case must show the path
as typed, every "old" case shows the fault the old bytes had."""

import os
import shutil
import subprocess
import time

WORK = "/tmp/halvora-wine"
HERE = os.path.dirname(os.path.abspath(__file__))
ENV = dict(os.environ, WINEPREFIX=WORK + "/prefix", WINEDEBUG="-all")


def build():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    for name in ("record_arguments", "start_run_value"):
        subprocess.run(["x86_64-w64-mingw32-gcc", "-municode", "-O2", "-o", f"{WORK}/{name}.exe",
                        f"{HERE}/{name}.c", "-ladvapi32"], check=True)
    subprocess.run(["wine", "cmd", "/c", "echo"], env=ENV, capture_output=True, timeout=600)
    drive = WORK + "/prefix/drive_c"
    for folder in ("Program Files/Halvora", "B", "A&B", "50% off"):
        os.makedirs(f"{drive}/{folder}", exist_ok=True)
        shutil.copy(f"{WORK}/record_arguments.exe", f"{drive}/{folder}/rec.exe")


def received():
    path = WORK + "/out.txt"
    for _ in range(100):
        if os.path.exists(path):
            time.sleep(0.2)
            return open(path, "rb").read().decode("utf-8", "replace").strip().split("\n")
        time.sleep(0.1)
    return "<nothing started>"


def batch(line):
    open(WORK + "/t.bat", "wb").write(b"@ECHO OFF\r\n" + line + b"\r\nEXIT\r\n")
    if os.path.exists(WORK + "/out.txt"):
        os.unlink(WORK + "/out.txt")
    subprocess.run(["wine", "cmd", "/c", "Z:\\tmp\\halvora-wine\\t.bat"], env=ENV,
                   capture_output=True, timeout=120)
    return received()


def registry(value_line):
    open(WORK + "/t.reg", "wb").write(
        b"REGEDIT4\r\n \r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
        + value_line + b"\r\n")
    if os.path.exists(WORK + "/out.txt"):
        os.unlink(WORK + "/out.txt")
    subprocess.run(["wine", "regedit", "/S", "Z:\\tmp\\halvora-wine\\t.reg"], env=ENV,
                   capture_output=True, timeout=120)
    run = subprocess.run(["wine", "Z:\\tmp\\halvora-wine\\start_run_value.exe"], env=ENV,
                         capture_output=True, timeout=120)
    return run.stdout.decode().strip(), received()


BATCH = [
    ("new: quoted program with blanks",
     b'START "" "C:\\Program Files\\Halvora\\rec.exe" /BACKUP "S:\\Scripts\\Daily job.script" /DAY:ALL'),
    ("old: program that does not exist here, left empty", b'START  /BACKUP "S:\\a.script" /DAY:ALL'),
    ("old: quoted program without a title", b'START "C:\\Program Files\\Halvora\\rec.exe" /BACKUP "S:\\a.script" /DAY:ALL'),
    ("new: %USERNAME% doubled", b'START C:\\B\\rec.exe /BACKUP "S:\\%%USERNAME%%\\a.script" /DAY:ALL'),
    ("old: %USERNAME% single", b'START C:\\B\\rec.exe /BACKUP "S:\\%USERNAME%\\a.script" /DAY:ALL'),
    ("new: 100% sure doubled", b'START C:\\B\\rec.exe /BACKUP "S:\\100%% sure\\a.script" /DAY:ALL /CYCLE'),
    ("old: 100% sure single", b'START C:\\B\\rec.exe /BACKUP "S:\\100% sure\\a.script" /DAY:ALL /CYCLE'),
    ("new: & in program and script", b'START "" "C:\\A&B\\rec.exe" /BACKUP "S:\\a&b.script" /DAY:ALL'),
    ("new: % in the program's folder", b'START "" "C:\\50%% off\\rec.exe" /BACKUP "S:\\a.script" /DAY:ALL'),
    ("new: OEM code page 850", b'START C:\\B\\rec.exe /BACKUP "S:\\B\x81ro\\T\x84gliche.script" /DAY:ALL'),
    ("old: UTF-8", b'START C:\\B\\rec.exe /BACKUP "S:\\B\xc3\xbcro\\T\xc3\xa4gliche.script" /DAY:ALL'),
]
REGISTRY = [
    ("new: quoted program with blanks",
     b'"Halvora.lite"="\\"C:\\\\Program Files\\\\Halvora\\\\rec.exe\\" /BACKUP_SHUTDOWN \\"S:\\\\Scripts\\\\Daily job.script\\" /DAY:26 /CYCLE /MEM:16384 /WAIT:5\\""'),
    ("old: program left empty", b'"Halvora.lite"=" /BACKUP \\"S:\\\\a.script\\" /DAY:ALL\\""'),
    ("new: percent signs kept", b'"Halvora.lite"="C:\\\\B\\\\rec.exe /BACKUP \\"S:\\\\%USERNAME%\\\\100% sure\\\\a.script\\" /DAY:ALL\\""'),
    ("new: ANSI code page 1252", b'"Halvora.lite"="C:\\\\B\\\\rec.exe /BACKUP \\"S:\\\\B\xfcro\\\\T\xe4gliche \x80.script\\" /DAY:ALL\\""'),
    ("old: UTF-8", b'"Halvora.lite"="C:\\\\B\\\\rec.exe /BACKUP \\"S:\\\\B\xc3\xbcro\\\\a.script\\" /DAY:ALL\\""'),
    ("new: & quoted", b'"Halvora.lite"="\\"C:\\\\A&B\\\\rec.exe\\" /BACKUP \\"S:\\\\a&b.script\\" /DAY:ALL\\""'),
]

if __name__ == "__main__":
    build()
    for name, line in BATCH:
        print("cmd     ", name, "=>", batch(line))
    for name, line in REGISTRY:
        print("regedit ", name, "=>", registry(line))
