#!/usr/bin/env bash
# The ready Wine prefix of a test build that every test sandbox starts from, made once (booting a
# prefix takes half a minute) and never run in, and copies of it.
#   wine-template.sh <test build folder>              prints the ready prefix's path, making it first
#   wine-template.sh --copy <test build folder> <dest> a fresh copy of it at dest
# Entries that start together wait on a lock for the one that makes it; when it is ready the check is
# a stamp comparison.
# A prefix is 1.3 GB, nearly all of it Wine's libraries in system32, syswow64 and winsxs: a copy links
# those files (Wine only reads them) and copies the rest (registry, profiles, program folders). A
# program that wrote into a linked file in place would change the template under every later copy,
# so a template with a file there newer than its stamp is made anew.
# The tests' displays run no window manager. Wine leaves the windows it calls "managed" to one, and
# waits up to two seconds for it to confirm every map and unmap that never comes: a test that opens
# a box or a drop-down lost seconds each time. In the template no window is left to a window manager.
# Wine links the profile's Desktop, Documents and other folders to the Unix home, which every prefix
# then shares (and tests wrote links into the real home): in the template they are folders of its own.
# Nor does Wine turn links on the desktop into menu entries of the Unix desktop (winemenubuilder).
# The task scheduler: Wine's schtasks.exe knows only "/xml" ("fixme:schtasks:create_command
# Unsupported argument" and exit code 1 for the "/tr" form the setup uses), keeps no task store, and
# also answers 1 to deleting a task that is not there. The setup checks the scheduler's exit code, so
# under Wine's every logon task would fail where Windows' succeeds. The template's system folders
# (system32 and syswow64: a 32-bit program's system folder leads to the latter) hold the tests' stand-in
# instead (tests/support/programs/SchedulerStandIn.cpp, built as <build>/bin/scheduler/schtasks.exe):
# it answers as a test asks (0 by default) and records what it was asked. Wine runs its own builtin
# for a 64-bit program even with a real program at that path, so an override makes it take the file.
# A new build of the stand-in replaces the template's copies (new files: copies made earlier keep
# theirs), stamped as old as the prefix so that it is not taken for a file changed in place.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
copy=""
if [ "$1" = --copy ]; then copy=$3; shift; fi
build=$(cd "$1" && pwd)
template="$build/wineprefix-template"
linked=(drive_c/windows/system32 drive_c/windows/syswow64 drive_c/windows/winsxs)
scheduler="$build/bin/scheduler/schtasks.exe"
[ -f "$scheduler" ] || { echo "wine-template: $scheduler is missing; build the tests first" >&2; exit 1; }
(
  flock 9
  if [ -f "$template/.tovik-ready" ]; then
    changed=$(cd "$template" && find "${linked[@]}" -newer .tovik-ready -type f -print -quit 2>/dev/null || true)
    if [ -n "$changed" ]; then
      echo "wine-template: $template/$changed changed since the prefix was made; making it anew" >&2
      rm -f "$template/.tovik-ready"
    fi
  fi
  bash "$here/wine-prefix.sh" "$template" >&2
  recipe="tovik-template 3: unmanaged windows, own profile folders, no menu builder, native scheduler"
  if [ "$(cat "$template/.tovik-template" 2>/dev/null)" != "$recipe" ]; then
    template_reg() {
      WINEPREFIX=$template WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wine reg add "$@" /f >/dev/null 2>&1
    }
    template_reg 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N
    template_reg 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /t REG_SZ /d ""
    template_reg 'HKCU\Software\Wine\DllOverrides' /v schtasks.exe /t REG_SZ /d native
    WINEPREFIX=$template wineserver -w
    find "$template/drive_c/users" -type l | while read -r link; do rm "$link" && mkdir "$link"; done
    echo "$recipe" > "$template/.tovik-template"
  fi
  scheduler_sum=$(sha256sum "$scheduler" | cut -d" " -f1)
  if [ "$(cat "$template/.tovik-scheduler" 2>/dev/null)" != "$scheduler_sum" ]; then
    for folder in system32 syswow64; do
      target="$template/drive_c/windows/$folder/schtasks.exe"
      cp "$scheduler" "$target.tovik-new"
      touch -r "$template/.tovik-ready" "$target.tovik-new"
      mv -f "$target.tovik-new" "$target"
    done
    echo "$scheduler_sum" > "$template/.tovik-scheduler"
  fi
) 9>"$build/.wineprefix-template.lock"

if [ -z "$copy" ]; then
  echo "$template"
  exit 0
fi
rm -rf "$copy"
mkdir -p "$copy"
excludes=()
for d in "${linked[@]}"; do excludes+=("--exclude=./$d"); done
(cd "$template" && tar -c "${excludes[@]}" .) | (cd "$copy" && tar -x)
for d in "${linked[@]}"; do cp -al "$template/$d" "$copy/$d"; done
