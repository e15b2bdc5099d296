#!/usr/bin/env bash
# pll-ctl's bash completion, sourced into a bash with Debian's bash-completion as a user's shell has it:
#   completion_test.sh COMPLETION_FILE PLL_CTL
# Completes the commands, the options of every command, the items of the list options (quoted as the
# shell must read them back), the fixed words and profile numbers, and file names where a file is
# taken; and offers every command and option that pll-ctl's own help lists, so the two cannot drift.
set -uo pipefail
completion=$(realpath "${1:?usage: completion_test.sh COMPLETION_FILE PLL_CTL}")
pll_ctl=$(realpath "${2:?usage: completion_test.sh COMPLETION_FILE PLL_CTL}")
export LC_ALL=C.UTF-8
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1090
source "$completion"

# The candidates bash would offer for the words typed (the last one being completed, "" for a new
# word), one per line. The words are as readline splits them: «Дробный\ -\ SDM» is one.
candidates() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_LINE=${COMP_LINE// = /=}
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _pll_ctl pll-ctl "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  ((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}"
}

# expect WANT WORDS...: the words complete to WANT, the candidates joined by "|" in any order.
expect() {
  local want got
  want=$(tr '|' '\n' <<<"$1" | sed '/^$/d' | sort | paste -sd '|')
  shift
  got=$(candidates "$@" | sort | paste -sd '|')
  [[ $got == "$want" ]] || fail "«$*» completes to «$got», expected «$want»"
}

# Each row: what the words must complete to, then the words typed.
expect "write|write-regs" pll-ctl wr
expect "write|write-regs" pll-ctl --simulate --trace wr
expect "--version" pll-ctl --ver
expect "on|off" pll-ctl power ""
expect "on|off" pll-ctl --json external o
expect "fixed|lfm|direct" pll-ctl plan --mode ""
expect "+|-" pll-ctl plan --pdp ""
expect "Повторять|Однократный" pll-ctl write --repeat ""
expect "30|31" pll-ctl activate 3
expect 'Внешний\ запуск' pll-ctl read 07 --trig Вн
expect "" pll-ctl write-regs 5 R0
# The global options hold after the command too.
expect "--verify|--version" pll-ctl apply bench.json --v
expect "--profiles" pll-ctl dump --pro
expect "serve" pll-ctl --simulate se
expect "--listen" pll-ctl serve --li
expect "0.0.0.0:5025" pll-ctl serve --listen 0
expect "00|01|02|03|04|05|06|07|08|09" pll-ctl --simulate dump -o p.json --activate 0

# --board: the serial numbers the program lists, here the simulated board's.
expect "SIM-5712-0001" "$pll_ctl" --simulate --board ""
expect "SIM-5712-0001" "$pll_ctl" --simulate --board SIM
expect "" "$pll_ctl" --simulate --board X

# --dsm: every item, quoted so that the shell gives the program the item's text back.
mapfile -t dsm < <(candidates pll-ctl plan --dsm "")
want=("Целочисленный" "Дробный - SDM1" "Дробный - SDM2" "Дробный - SDM3" "Дробный - SDM4" "Дробный - SDM5")
[[ ${#dsm[@]} -eq ${#want[@]} ]] || fail "--dsm completes to ${#dsm[@]} items, expected ${#want[@]}: ${dsm[*]}"
for i in "${!dsm[@]}"; do
  eval "back=${dsm[i]}"
  [[ $back == "${want[i]}" ]] || fail "--dsm item $i reads back as «$back», expected «${want[i]}»"
done
expect 'Дробный\ -\ SDM1|Дробный\ -\ SDM2|Дробный\ -\ SDM3|Дробный\ -\ SDM4|Дробный\ -\ SDM5' \
  pll-ctl plan --dsm 'Дробный\ -\ SDM'
expect 'Дробный\ -\ SDM4' pll-ctl plan --dsm "'Дробный - SDM4"
expect 'Целочисленный' pll-ctl plan --dsm = Цел
# An item with apostrophes in it comes back whole.
mapfile -t out < <(candidates pll-ctl write --out "\\'")
eval "back=${out[0]:-}"
[[ ${#out[@]} -eq 1 && $back == "'Третье состояние'" ]] || fail "--out \\' completes to «${out[*]}»"

# File names where a file is taken, and not where none is.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
touch "$scratch/профили стенда.json" "$scratch/other.txt"
cd "$scratch" || exit 1
mapfile -t files < <(candidates pll-ctl apply про)
[[ ${#files[@]} -eq 1 && ${files[0]} == "профили стенда.json" ]] || fail "apply completes files to «${files[*]}»"
mapfile -t files < <(candidates pll-ctl dump -o oth)
[[ ${files[*]} == "other.txt" ]] || fail "dump -o completes files to «${files[*]}»"
expect "" pll-ctl power oth

# Everything pll-ctl's help lists is offered: the commands, then each command's options.
commands=$("$pll_ctl" --help | sed -n '/^Команды:/,/^$/p' | awk 'NR > 1 && NF { print $1 }')
[[ -n $commands ]] || fail "no commands found in pll-ctl --help"
offered=" $(candidates pll-ctl "" | tr '\n' ' ') "
for c in $commands; do
  [[ $offered == *" $c "* ]] || fail "command $c is not offered"
  # The option lines of the command's help: «  -o,--output ФАЙЛ …», «  --verify …».
  options=$("$pll_ctl" "$c" --help | sed -n '/^Параметры:/,/^$/p' | grep -o -E '^ +(-[a-z],)?--[a-z][a-z0-9-]*' |
    tr ',' '\n' | tr -d ' ' | sort -u)
  [[ -n $options ]] || fail "no options found in pll-ctl $c --help"
  offered_options=" $(candidates pll-ctl "$c" - | tr '\n' ' ') "
  for o in $options; do
    [[ $o == -h ]] && continue
    [[ $offered_options == *" $o "* ]] || fail "option $o of $c is not offered"
  done
done

if ((failures)); then
  echo "$failures completion check(s) failed" >&2
  exit 1
fi
echo "completion: every check passed"
