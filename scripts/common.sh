# Shared by scripts/run and scripts/test: install what is missing from the package lists named
# (scripts/packages.txt for running, scripts/packages-test.txt for testing).
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Installed, or provided by an installed package (a nodejs build that bundles npm provides npm and
# conflicts with Debian's own npm package). The last grep reads to the end: one that quits at its
# first match (-q) can break the pipe behind it, which pipefail reports as a failure.
is_present() {
    dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep "install ok installed" >/dev/null && return 0
    dpkg-query -W -f='${Status}|${Provides}\n' 2>/dev/null | grep "^install ok installed|" | cut -d'|' -f2 |
        tr ',' '\n' | sed -e 's/(.*)//' -e 's/^ *//' -e 's/ *$//' | grep -xF "$1" >/dev/null
}

install_packages() {
    local wanted=() missing=() list
    for list in "$@"; do
        mapfile -t -O "${#wanted[@]}" wanted < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$ROOT/scripts/$list")
    done
    for p in "${wanted[@]}"; do
        is_present "$p" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
