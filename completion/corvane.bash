# SPDX-License-Identifier: MIT
# Bash completion for plovard and renfold. It is installed under the name of
# each program (share/bash-completion/completions/plovard and .../renfold),
# where bash-completion finds it at the first Tab after either name; it can
# also be sourced by hand. It uses nothing of bash-completion itself.
#
# A mailbox is completed to its name: the NAME of each NAME.f file, and the
# directories on the way to one. With -o filenames, readline puts a slash
# after a directory and quotes what needs quoting.

# _corvane_mailboxes WORD: adds the mailboxes and directories that begin
# with WORD to COMPREPLY.
_corvane_mailboxes() {
  local name
  while IFS= read -r name; do
    [[ -f $name ]] && COMPREPLY+=("${name%.f}")
  done < <(compgen -f -X '!*.f' -- "$1")
  while IFS= read -r name; do
    COMPREPLY+=("$name")
  done < <(compgen -d -- "$1")
}

# _corvane_files PREFIX WORD: adds the files that begin with WORD, each
# after PREFIX, to COMPREPLY.
_corvane_files() {
  local name
  while IFS= read -r name; do
    COMPREPLY+=("$1$name")
  done < <(compgen -f -- "$2")
}

# _corvane_words WORD CANDIDATE...: adds the candidates that begin with WORD.
_corvane_words() {
  local word=$1 candidate
  shift
  for candidate; do
    [[ $candidate == "$word"* ]] && COMPREPLY+=("$candidate")
  done
  return 0
}

# The character sets of plovard -c, by the names its help gives.
_corvane_charsets=(cp437 cp850 latin1 cp1252 utf-8)

# plovard [-tacvlsqmhH] <issue> <mailbox> [outfile]
# plovard -n statefile [-tacvlsqmhH] <mailbox> [outfile]
_plovard() {
  local cur=${COMP_WORDS[COMP_CWORD]} word i positional=0 options=1 issue=1
  COMPREPLY=()
  # Options run up to the first argument that does not begin with '-'; -t,
  # -a, -c, -v, -n and -l take the next argument, whatever it is, when
  # their own holds no value. With -n no issue comes first.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if ((options)) && [[ $word == -* ]]; then
      [[ $word == -n* ]] && issue=0
      case $word in
        -t | -a | -c | -v | -n | -l)
          if ((i + 1 == COMP_CWORD)); then
            # The value: a file for -a and -n, a character set for -c, free
            # text for -t, and a number for -v and -l.
            case $word in
              -a | -n) _corvane_files '' "$cur" ;;
              -c) _corvane_words "$cur" "${_corvane_charsets[@]}" ;;
            esac
            return 0
          fi
          i=$((i + 1))
          ;;
      esac
    else
      options=0
      positional=$((positional + 1))
    fi
  done
  if ((options)) && [[ $cur == -* ]]; then
    case $cur in
      -a?*) _corvane_files -a "${cur#-a}" ;;
      -c?*) _corvane_words "$cur" "${_corvane_charsets[@]/#/-c}" ;;
      -n?*) _corvane_files -n "${cur#-n}" ;;
      *) _corvane_words "$cur" -t -a -c -v -n -l -s -q -m -h -H --help --version ;;
    esac
    return 0
  fi
  case $((positional + 1 - issue)) in
    1) _corvane_mailboxes "$cur" ;;
    2) _corvane_files '' "$cur" ;;  # the output file
  esac
  return 0  # the issue is a number, and nothing follows the output file
}

# renfold [-q] <mailbox name>, or --help, or --version
_renfold() {
  local cur=${COMP_WORDS[COMP_CWORD]} at=1
  COMPREPLY=()
  # A first -q only makes the run quiet; one argument follows it.
  if [[ ${COMP_WORDS[1]-} == -q ]] && ((COMP_CWORD > 1)); then
    at=2
  fi
  ((COMP_CWORD == at)) || return 0
  if [[ $cur == -* ]]; then
    if ((at == 1)); then
      _corvane_words "$cur" -q --help --version
    else
      _corvane_words "$cur" --help --version
    fi
  fi
  # Any other argument is a mailbox name, even one that begins with '-'.
  _corvane_mailboxes "$cur"
  return 0
}

complete -o filenames -F _plovard plovard
complete -o filenames -F _renfold renfold
