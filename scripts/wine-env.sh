# Sourced by the scripts that run Windows programs: the project's own throwaway prefix, never
# ~/.wine, and no prompts for Mono or Gecko (they cannot be downloaded here).
_qovi_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX="${QOVI_WINEPREFIX:-$_qovi_root/build/wineprefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
# Nor Wine's menu builder: it opens the targets of new shortcuts to take their icons, and a test
# that deletes an installed player right after its install then meets a file in use.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}"
export WINEARCH=win64
# Debian's wrappers prefer the 32-bit loader and server; name each one explicitly.
QOVI_WINE32=/usr/lib/wine/wine
QOVI_WINE64=/usr/lib/wine/wine64
QOVI_WINESERVER=/usr/lib/wine/wineserver64
[ -x "$QOVI_WINESERVER" ] || QOVI_WINESERVER=wineserver
unset _qovi_root

# How this machine runs 32-bit programs: qovi_x86_mode prints native, emulated or none.
source "$(dirname "${BASH_SOURCE[0]}")/x86.sh"

# Runs a Windows program with LOADER and returns its exit code. Its output goes to files that are
# relayed as they grow, never straight to the caller's pipes: a Wine process that the program
# starts on demand (the desktop's explorer.exe when the last one has gone idle, rpcss.exe, ...)
# inherits the program's output and outlives it, and a caller that reads to the end of its pipe
# (ctest) would wait for that process instead of the program.
qovi_run_wine() {
  local loader=$1 out err program relay_out relay_err status
  shift
  out=$(mktemp) err=$(mktemp)
  # Explicitly: a background command's input would otherwise be /dev/null.
  "$loader" "$@" <&0 >"$out" 2>"$err" &
  program=$!
  trap 'kill "$program" 2>/dev/null; rm -f "$out" "$err"; exit 143' TERM INT HUP
  tail -q -s 0.1 -n +1 -f --pid="$program" "$out" &
  relay_out=$!
  tail -q -s 0.1 -n +1 -f --pid="$program" "$err" >&2 &
  relay_err=$!
  wait "$program"
  status=$?
  wait "$relay_out" "$relay_err"
  trap - TERM INT HUP
  rm -f "$out" "$err"
  return "$status"
}
