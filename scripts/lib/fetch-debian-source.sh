#!/usr/bin/env bash
# Fetches one Debian source package through apt into a folder and unpacks it
# there, with Debian's patches applied. Usage:
#   fetch-debian-source.sh PACKAGE VERSION SHA256SUMS DEST
# SHA256SUMS lists every file of the source package (the .dsc and its
# tarballs) in sha256sum's format; a file that differs stops the fetch before
# anything is unpacked. The unpacked tree ends up in DEST/source.
#
# apt gets its own configuration under DEST/apt: a deb-src list for this
# machine's Debian release and private lists and cache folders. The system's
# source lists, its package lists and its lock are never touched, so no root
# is needed. apt checks the archive's signature (the Debian archive keyring)
# and the files against the signed index; the recorded checksums pin the
# exact files besides, whatever the mirror serves.
set -euo pipefail

package=$1 version=$2 sums=$3 dest=$4
sums=$(cd "$(dirname "$sums")" && pwd)/$(basename "$sums")
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
if [ -z "$codename" ]; then
    echo "fetch-debian-source: no VERSION_CODENAME in /etc/os-release" >&2
    exit 1
fi
mirror=${MXT_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${MXT_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
keyring=/usr/share/keyrings/debian-archive-keyring.gpg

apt_dir=$dest/apt
rm -rf "$apt_dir" "$dest/download" "$dest/source"
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" \
    "$dest/download"
# The machine's own Debian mirrors and suites (those of its deb lines for
# this release), as deb-src lines: a local mirror or proxy keeps working.
# Without any, or with MXT_DEBIAN_MIRROR set, Debian's own. Point releases
# replace a version in the main suite while the security suite keeps its
# own: every suite is listed, so the pinned version is found in any.
suites=()
if [ -z "${MXT_DEBIAN_MIRROR:-}" ]; then
    while read -r uri release; do
        case "$release" in
        "$codename" | "$codename"-*) suites+=("$uri $release") ;;
        esac
    done < <(apt-get indextargets --no-release-info --format '$(REPO_URI) $(RELEASE)' \
        'Created-By: Packages' 2>/dev/null | sort -u)
fi
if [ ${#suites[@]} -eq 0 ]; then
    suites=("$mirror $codename" "$mirror $codename-updates" "$security $codename-security")
fi
for suite in "${suites[@]}"; do
    echo "deb-src [signed-by=$keyring] $suite main"
done >"$apt_dir/sources.list"
apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o "Debug::NoLocking=1"
    # The download folder is ours: apt need not drop to its _apt user.
    -o "APT::Sandbox::User=$(id -un)"
)
apt-get -qq "${apt_options[@]}" update
if ! (cd "$dest/download" &&
    apt-get -qq "${apt_options[@]}" source --download-only "$package=$version" >/dev/null); then
    echo "fetch-debian-source: $package $version is not in $codename's archive (any more);" \
        "record the version 'apt-cache policy' shows and its checksums in $sums" >&2
    exit 1
fi

# Exactly the recorded files, each with its recorded checksum.
(cd "$dest/download" && sha256sum --quiet --strict -c "$sums") || {
    echo "fetch-debian-source: $package $version does not match $sums" >&2
    exit 1
}
expected=$(awk '{ print $2 }' "$sums" | sort)
actual=$(cd "$dest/download" && ls | sort)
if [ "$expected" != "$actual" ]; then
    echo "fetch-debian-source: $package $version brought other files than $sums lists" >&2
    exit 1
fi

dsc=$(cd "$dest/download" && ls ./*.dsc)
# dpkg-source checks the tarballs against the .dsc and applies Debian's
# patches; its note that it cannot check the uploader's signature (no
# developer keyring here) is noise: the checksums above pin the files.
if ! (cd "$dest/download" && dpkg-source --no-copy -q -x "$dsc" "$dest/source" \
    >"$dest/unpack.log" 2>&1); then
    cat "$dest/unpack.log" >&2
    exit 1
fi
rm -rf "$apt_dir" "$dest/unpack.log"
