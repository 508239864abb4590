#!/bin/bash
# Sources the bash completion as bash-completion does and completes the
# program's options and the stored profile names.
set -eu
fail() { echo "FAIL: $*" >&2; exit 1; }
framework=/usr/share/bash-completion/bash_completion
[ -r "$framework" ] || fail "bash-completion is not installed ($framework)"
set +eu
. "$framework"
. "${KAVELIN_SOURCE_DIR:?}/docs/package/kavelin.bash-completion"
set -eu
export PATH=${KAVELIN_BUILD_DIR:?}/bin:$PATH

reg=$TMPDIR/profiles.reg
printf 'REGEDIT4\r\n\r\n' >"$reg"
for name in Loop 'My Profile' Night; do
    printf '[HKEY_CURRENT_USER\\SOFTWARE\\Brondel\\KAVELIN\\%s]\r\n"SenderQueue"="Q"\r\n\r\n' \
        "$name" >>"$reg"
done
kavelin --import-settings "$reg" >/dev/null || fail "import"

# complete WORD...: the completions of the last word, sorted, one a line.
complete() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _kavelin kavelin "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}
expect() {
    local want=$1
    shift
    local got
    got=$(complete "$@")
    [ "$got" = "$want" ] || fail "kavelin ${*@Q}: got [$got], want [$want]"
}
nl=$'\n'
expect "Loop${nl}My\\ Profile${nl}Night" kavelin -p ''
expect 'Night' kavelin -p N
expect 'My\ Profile' kavelin -schedultask M
expect "--task-add${nl}--task-delete${nl}--task-end${nl}--task-list${nl}--task-run" kavelin --task-
# The program's own options only come first; a run's options anywhere.
expect '' kavelin -p Loop --task-
expect '--jsonl=' kavelin -p Loop -n 3 --js
expect "0${nl}1" kavelin -p Loop -k ''
echo "completion test passed"
