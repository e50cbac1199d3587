# Bash completion for quorbel-host: the verbs, and each verb's options as its own help
# lists them, so that the completion never falls behind the tool.
_quorbel_host() {
    local word=${COMP_WORDS[COMP_CWORD]}
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "list info panel run demo validate help --help --version" -- "$word"))
        return
    fi
    local verb=${COMP_WORDS[1]}
    if [[ $verb == help ]]; then
        ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "list info panel run demo validate" -- "$word"))
        return
    fi
    if [[ $word == -* ]]; then
        local options
        options=$("${COMP_WORDS[0]}" help "$verb" 2>/dev/null | grep -oE '^ +(-[a-z],)?--[a-z-]+' | sed 's/.*--/--/')
        COMPREPLY=($(compgen -W "$options" -- "$word"))
        return
    fi
    COMPREPLY=($(compgen -f -- "$word"))
}
complete -F _quorbel_host quorbel-host
