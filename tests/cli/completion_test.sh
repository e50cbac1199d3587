#!/usr/bin/env bash
# The bash completion, driven as bash drives it: COMP_WORDS and COMP_CWORD set, then the
# function that `complete` names; in a folder of meshes and other files.
#   completion_test.sh COMPLETION PROGRAM FOLDER
set -u
completion=$1
program=$2
folder=$3
rm -rf "$folder"
mkdir -p "$folder/sub"
cd "$folder" || exit 1
touch a.obj B.LWO notes.txt 'with space.obj' x.obj.bak sub/c.obj
# shellcheck source=/dev/null
source "$completion" || exit 1
failed=0

# The words offered for a command line, sorted, one "|" between them.
offered() {
    COMP_WORDS=(quorbel-host "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    local function
    function=$(complete -p quorbel-host | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
    "$function" 2>/dev/null
    printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|'
}

check() {
    local expected=$1
    shift
    local got
    got=$(offered "$@")
    if [[ $got != "$expected" ]]; then
        echo "FAILED: quorbel-host $*<TAB>: offered \"$got\", expected \"$expected\""
        failed=1
    fi
}

commands='GetAngle|GetLength|MovPntCrvInterpPos|SetDivAngle|SetQuorbel|SetRightAngle|SetVecByEllipseAngle'
meshes='B.LWO|a.obj|sub|with space.obj'
info_options='--format|--help|--input-limit|--json|--version|-h'
# Rows: what is offered, then the words as bash splits them (an "=" on its own), the last
# being the one completed.
check '--help|--version|-h|demo|help|info|list|panel|run|validate' ''
check 'run' r
check 'SetDivAngle|SetQuorbel|SetRightAngle|SetVecByEllipseAngle' run Set
check "$commands" panel ''
check "$commands" run --mesh a.obj ''
check "$commands" run --mesh = a.obj --select 0,1 ''
check 'auto|xy|yz|zx' run GetAngle --view ''
check 'auto|xy|yz|zx' run GetAngle --view =
check 'yz' run GetAngle --view = y
check 'lwo|obj' info --format ''
check 'obj' run GetAngle --format o
check 'volume' run GetAngle --mode v
check '2000|997|998' run GetAngle --build ''
check "$meshes" run GetAngle --mesh ''
check "$meshes" run GetAngle --output ''
check 'sub/c.obj' run GetAngle --mesh sub/
check "$meshes" info ''
check "$info_options" info a.obj ''
check 'B.LWO|a.obj|notes.txt|sub|with space.obj|x.obj.bak' run GetAngle --svg ''
check 'sub' demo --out ''
check 'demo|info|list|panel|run|validate' help ''
check '' help run ''
# A value the completion cannot guess gets nothing, not the folder's files.
check '' run GetAngle --select ''
check '--select|--select-edges|--select-polygons|--select-set' run GetAngle --mesh a.obj --sel
# A flag takes no value: after it come the options again.
check '--help|--json|--module|--version' list --json --
check "$info_options" info a.obj --json ''
check '' nosuchverb ''

# Each verb's options are the ones its help lists.
for verb in list info panel run demo validate; do
    listed=$("$program" help "$verb" | grep -oE '^ +(-[a-z],)?--[a-z-]+' | sed 's/^ *//; s/,/\n/' | LC_ALL=C sort |
        paste -sd '|')
    check "$listed" "$verb" -
done

exit $failed
