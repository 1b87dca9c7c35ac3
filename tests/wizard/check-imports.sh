#!/usr/bin/env bash
# The setup's import table may name only libraries that Windows maps from the system folder whatever
# lies beside the program: KnownDLLs, and COMCTL32, which the manifest binds to the side-by-side
# common controls. Windows resolves the import table before the program's first instruction, looking
# for any other library in the program's folder first; a copy planted there (a download folder)
# would run as administrator. Every other library is delay-loaded (cmake/TovikDelayLoad.cmake).
# The KnownDLLs are those of every Windows the setup runs on: Windows 7's list, less what Windows 10
# no longer keeps there (iertutil, lpk, urlmon, usp10, wininet). ntdll is mapped by the kernel itself.
# usage: check-imports.sh <objdump> <exe>...              fails, naming each library not allowed
#        check-imports.sh --list-disallowed <objdump> <exe>...   prints those names only
set -euo pipefail
list_only=
if [ "${1:-}" = --list-disallowed ]; then list_only=1; shift; fi
objdump=$1
shift
allowed=" advapi32 clbcatq comdlg32 difxapi gdi32 imagehlp imm32 kernel32 msctf msvcrt normaliz nsi ole32
 oleaut32 psapi rpcrt4 sechost setupapi shell32 shlwapi user32 wldap32 ws2_32 ntdll comctl32 "
allowed=" $(tr -s '[:space:]' ' ' <<<"$allowed") "
status=0
for exe in "$@"; do
  if ! table=$("$objdump" -p "$exe"); then
    echo "check-imports: $objdump cannot read $exe" >&2
    exit 1
  fi
  names=$(sed -n 's/^[[:space:]]*DLL Name: *//p' <<<"$table" | tr 'A-Z' 'a-z' | sed 's/\.dll$//' | sort -u)
  # Every program imports kernel32; without it the table was not read.
  if ! grep -qx kernel32 <<<"$names"; then
    echo "check-imports: no import table found in $exe" >&2
    exit 1
  fi
  for name in $names; do
    case "$allowed" in
      *" $name "*) ;;
      *)
        if [ -n "$list_only" ]; then
          echo "$name"
        else
          echo "check-imports: $exe imports $name.dll, which Windows would look for beside the program first" >&2
          status=1
        fi
        ;;
    esac
  done
done
[ -n "$list_only" ] || [ $status -ne 0 ] || echo "check-imports: only KnownDLLs and comctl32 in $*"
exit $status
