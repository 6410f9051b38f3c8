#!/usr/bin/env bash
# tests/install_tree_test.sh BUILD_DIR [RUNNER] - `cmake --install` of a build into a scratch
# prefix puts kvo, the module (Windows build), the manual page and the README where they belong,
# and the installed kvo runs. RUNNER runs a program of the build (scripts/wine-run for Windows).
set -euo pipefail

build=$1
runner=${2:-}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
fail=0
expect() {
    if [ ! -f "$prefix/$1" ]; then
        echo "missing from the install tree: $1"
        fail=1
    fi
}
expect share/man/man1/kvo.1
expect share/doc/ZovexSfx/README.md
if [ -n "$runner" ]; then
    expect bin/kvo.exe
    expect bin/zovexsfx.exe
    version=$("$runner" "$prefix/bin/kvo.exe" --version | tr -d '\r')
else
    expect bin/kvo
    version=$("$prefix/bin/kvo" --version)
fi
case $version in
    "kvo "[0-9]*.[0-9]*.[0-9]*) ;;
    *) echo "kvo --version printed: $version"; fail=1 ;;
esac
[ "$fail" -eq 0 ] && echo "install tree complete: $version"
exit "$fail"
