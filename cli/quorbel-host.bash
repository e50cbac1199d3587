# Bash completion for quorbel-host: the verbs, each verb's options, the values an option
# takes, the module's command names and mesh files. The build appends the tables it
# reads, which the tool writes from its own option tables.

# COMPREPLY: what `kind` offers (a table's value) that starts with `word`.
_quorbel_host_offer() {
    local kind=$1 word=$2
    case $kind in
    @mesh)
        # Folders, to go on into; of the files, the meshes alone, whatever the case.
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$word"
            compgen -f -X '!*.[oO][bB][jJ]' -- "$word"
            compgen -f -X '!*.[lL][wW][oO]' -- "$word")
        ;;
    @file)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$word")
        ;;
    @folder)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$word")
        ;;
    @command) mapfile -t COMPREPLY < <(compgen -W "$_quorbel_host_commands" -- "$word") ;;
    @text) COMPREPLY=() ;;
    *) mapfile -t COMPREPLY < <(compgen -W "$kind" -- "$word") ;;
    esac
}

# Whether the verb's argument is among the words before the one completed: a word that
# is neither an option nor an option's value.
_quorbel_host_argument_given() {
    local verb=$1 i
    for ((i = 2; i < COMP_CWORD; i++)); do
        local current=${COMP_WORDS[i]}
        # An option's value is the word after "=", which bash splits off, or else the
        # next word, where the option takes one.
        if [[ ${COMP_WORDS[i + 1]-} == = ]]; then
            ((i += 2))
        elif [[ $current == -* ]]; then
            [[ -n ${_quorbel_host_values[$verb:$current]-} ]] && ((i += 1))
        else
            return 0
        fi
    done
    return 1
}

_quorbel_host() {
    COMPREPLY=()
    local word=${COMP_WORDS[COMP_CWORD]}
    if ((COMP_CWORD == 1)); then
        _quorbel_host_offer "$_quorbel_host_verbs $_quorbel_host_options" "$word"
        return 0
    fi
    local verb=${COMP_WORDS[1]}
    if [[ $verb == help ]]; then
        ((COMP_CWORD == 2)) && _quorbel_host_offer "${_quorbel_host_verbs% help}" "$word"
        return 0
    fi
    [[ -n ${_quorbel_host_verb_options[$verb]-} ]] || return 0
    # The option before, as "--view xy" and as "--view=xy", which bash splits at the "=".
    local option=${COMP_WORDS[COMP_CWORD - 1]}
    if [[ $word == = ]]; then
        word=
    elif [[ $option == = ]] && ((COMP_CWORD > 2)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    local kind=${_quorbel_host_values[$verb:$option]-}
    if [[ $option == -* && -n $kind ]]; then
        _quorbel_host_offer "$kind" "$word"
        return 0
    fi
    local argument=${_quorbel_host_arguments[$verb]-}
    if [[ $word != -* && -n $argument ]] && ! _quorbel_host_argument_given "$verb"; then
        _quorbel_host_offer "$argument" "$word"
        return 0
    fi
    _quorbel_host_offer "${_quorbel_host_verb_options[$verb]}" "$word"
}
complete -F _quorbel_host quorbel-host
