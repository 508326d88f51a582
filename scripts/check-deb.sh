#!/usr/bin/env bash
# Unpacks the Debian package into a scratch root and checks that it holds
# what a desktop needs where a desktop looks for it, and the dependencies of
# everything it carries; then lintian, Debian's own package checker, and
# appstreamcli check it as a distribution and a software centre would.
#   check-deb.sh [PACKAGE.deb]   (default: the one scripts/package-deb.sh made)
set -euo pipefail
cd "$(dirname "$0")/.."

deb="${1:-build/release/fennotra_1.0.0_amd64.deb}"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
failures=0
fail() {
    echo "check-deb: $*" >&2
    failures=$((failures + 1))
}

dpkg-deb -x "$deb" "$root"

[ "$(dpkg-deb -f "$deb" Package)" = fennotra ] || fail "package name is not fennotra"
[ "$(dpkg-deb -f "$deb" Version)" = 1.0.0 ] || fail "version is not 1.0.0"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] ||
    fail "architecture is not $(dpkg --print-architecture)"

# Both programs on the PATH, the desktop entry and the icons where the
# desktop's menus and icon themes find them.
for file in usr/bin/Fennotra usr/bin/fennotra-batch; do
    [ -x "$root/$file" ] || fail "/$file missing or not executable"
done
# The desktop entry keeps its first name; the AppStream id is reverse-domain.
app_id=invalid.fennotra.Fennotra
entry="$root/usr/share/applications/fennotra.desktop"
metainfo="$root/usr/share/metainfo/$app_id.metainfo.xml"
for file in usr/share/applications/fennotra.desktop \
    "usr/share/metainfo/$app_id.metainfo.xml" \
    usr/share/icons/hicolor/scalable/apps/fennotra.svg \
    usr/share/icons/hicolor/256x256/apps/fennotra.png \
    usr/share/man/man1/Fennotra.1.gz usr/share/man/man1/fennotra-batch.1.gz \
    usr/share/doc/fennotra/copyright usr/share/doc/fennotra/changelog.gz; do
    [ -f "$root/$file" ] || fail "/$file missing"
done

if [ -f "$entry" ]; then
    desktop-file-validate "$entry" || fail "desktop-file-validate refused the desktop entry"
    # The entry's program and icon are the ones the package brings.
    exec_program="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")"
    [ -x "$root/usr/bin/$exec_program" ] || fail "Exec=$exec_program is not in /usr/bin"
    icon="$(sed -n 's/^Icon=//p' "$entry")"
    ls "$root"/usr/share/icons/hicolor/*/apps/"$icon".* >/dev/null 2>&1 ||
        fail "Icon=$icon has no file in the hicolor theme"
fi

# Software centres: the metadata is valid (warnings fail too; the id's
# made-up domain is only a hint), names the desktop entry and carries this
# release. No network: a screenshot's address is not fetched.
if [ -f "$metainfo" ]; then
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate refused the metadata"
    grep -q '<launchable type="desktop-id">fennotra.desktop</launchable>' "$metainfo" ||
        fail "the metadata does not launch fennotra.desktop"
    newest="$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n1)"
    [ "$newest" = "$(dpkg-deb -f "$deb" Version)" ] ||
        fail "the metadata's newest release is '$newest', not the package's version"
fi

# Every option the command-line program's help names, its subcommands'
# included, is on its manual page.
page="$(MANWIDTH=200 man -l "$root/usr/share/man/man1/fennotra-batch.1.gz" 2>/dev/null || true)"
for command in "" copy delete; do
    # shellcheck disable=SC2086 # no subcommand: no argument
    for option in $("$root/usr/bin/fennotra-batch" $command --help |
        grep -oE '^ +(-[a-zA-Z], ?)?--[a-z]+' | sed 's/.*--/--/'); do
        grep -qe "$option" <<<"$page" ||
            fail "fennotra-batch ${command:+$command }--help names $option; its manual page does not"
    done
done

# Every shared library the programs link belongs to a package the package
# depends on.
depends="$(dpkg-deb -f "$deb" Depends)"
for program in "$root"/usr/bin/*; do
    for library in $(objdump -p "$program" | awk '/NEEDED/ { print $2 }'); do
        # awk reads to the end: leaving early would kill ldconfig with SIGPIPE,
        # which pipefail turns into a failure once its list outgrows the pipe.
        path="$(ldconfig -p | awk -v lib="$library" '$1 == lib && /x86-64/ && !found { print $NF; found = 1 }')"
        [ -n "$path" ] || { fail "$library (needed by $(basename "$program")) not found"; continue; }
        # dpkg knows a library under one of its paths (/lib or /usr/lib, link or file).
        owner=""
        for candidate in "$(readlink -f "$path")" "$path"; do
            [ -n "$owner" ] || owner="$(dpkg -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1 || true)"
        done
        case ", $depends," in
        *", $owner "* | *", $owner,"*) ;;
        *) fail "$library comes from $owner, which is not in Depends: $depends" ;;
        esac
    done
done
case ", $depends," in
*", qt6-qpa-plugins"*) ;;
*) fail "Depends lacks qt6-qpa-plugins (the window's platform plugins)" ;;
esac

# The command-line program runs from where the package put it.
[ "$("$root/usr/bin/fennotra-batch" --version)" = "fennotra-batch 1.0.0" ] ||
    fail "fennotra-batch --version does not say 1.0.0"

# Debian's own verdict: no error and no warning (lintian's exit status covers
# both with --fail-on). Debian 12's lintian has no switch for running as
# root; it says so on standard error and checks all the same.
lintian --fail-on error,warning "$deb" || fail "lintian found errors or warnings"

if ((failures > 0)); then
    echo "check-deb: $failures problem(s) in $deb" >&2
    exit 1
fi
echo "check-deb: $deb is complete"
