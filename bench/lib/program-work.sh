# shellcheck shell=bash
# The folder a figures script runs the program in, made afresh. Sourced from
# the repository's root, with bash:
#
#   . bench/lib/program-work.sh NAME
#
# Sets `build` (build/windows-x64, its Wine prefixes made) and `work`
# (build/windows-x64/NAME) with the program's four files in it, taken from
# MXT_FIGURES_PROGRAM when that names a folder (an older build's bin folder,
# measured the same way for a before and after), else from the tree's own,
# and a settings file that connects to COM6 at start and restores outlets 1
# and 3 on.
build="$(pwd)/build/windows-x64"
scripts/lib/wine-prefix.sh "$build"
work="$build/${1:?program-work.sh needs the folder name}"
rm -rf "$work"
mkdir -p "$work"
for f in MXT52.EXE Quillon.dll Chimet.dll Keikoku.wav; do
    cp "${MXT_FIGURES_PROGRAM:-$build/bin}/$f" "$work/"
done
printf '%s\r\n' '[Setting]' 'Run=1' 'Com=6' 'AutoSet=1' 'Ac1=1' 'Ac3=1' >"$work/MXT52.ini"
