#!/usr/bin/env bash
# Fails when two files of one test program define a private name of the same name (in an anonymous
# namespace, or static): where the files are compiled eight to a unit the two names meet, and a
# function of one file can silently become an overload of another's. Reads the objects of a
# program whose files were compiled one by one, with debug information.
#
#   private_names.sh OBJECT...
set -euo pipefail

# Reads an object's local symbols (`nm -C`, with `-l` the source line that defines each): the names
# with internal linkage that the file defines. A name in an anonymous namespace inside `vl` or at
# global scope is keyed by the first name inside it (a function, a variable, a class with all its
# members, wherever it appears, as in a template argument). A static name of `vl` or of the global
# namespace is keyed by its qualified name, but only when the file itself defines it: a header's
# static functions come with every file that includes it. Overloads thus count as one name of the
# file that defines them. Names that begin with an underscore are the compiler's (static
# initialisers, sanitizer hooks), and other namespaces' names are theirs. With `-v probe=1` it only
# answers (exit status 0) whether the object has a static name whose source must be looked up.
keys='
    {
        tab = index($0, "\t")
        if (tab) placed = 1
        name = tab ? substr($0, 1, tab - 1) : $0
        place = tab ? substr($0, tab + 1) : ""
        sub(/^[^ ]* [^ ]* /, "", name)
        sub(/^([A-Za-z0-9#-]+ )*(for|to) /, "", name) # "vtable for X", "guard variable for X"...
        gsub(/\(anonymous namespace\)/, "{anonymous}", name)
        if (match(name, /(^|[^A-Za-z0-9_:])(vl::([A-Za-z0-9_]+::)*)?\{anonymous\}::[A-Za-z0-9_]+/)) {
            if (probe) next
            key = substr(name, RSTART, RLENGTH)
            sub(/^[^A-Za-z{]/, "", key)
            print key "\t" object
            next
        }
        if (!match(name, /^([^ (<]+ )?[A-Za-z][A-Za-z0-9_]*(::[A-Za-z0-9_]+)*/)) next
        key = substr(name, RSTART, RLENGTH)
        sub(/^.* /, "", key)
        if (key ~ /::/ && key !~ /^vl::/) next
        statics = 1
        if (probe) exit
        if (place ~ /\.(cpp|cc|cxx)(:[0-9?]+)?$/) print key "\t" object
    }
    END {
        if (probe) exit !statics
        if (statics && !placed) {
            printf "%s has no debug information: its static names cannot be told from a header'"'"'s\n", object > "/dev/stderr"
            exit 1
        }
    }'

# The object's local symbols, as `nm -C [-l]` lists them.
local_symbols() { nm -C "$@" --defined-only "$object" | sed -n '/^[0-9a-f]* [tdbr] /p'; }

for object in "$@"; do
    [[ $object == *.o ]] || continue # the precompiled header comes with the objects
    # Looking up where each name is defined costs four times the plain read: only for an object that
    # needs it.
    symbols=$(local_symbols)
    if awk -v probe=1 "$keys" <<<"$symbols"; then symbols=$(local_symbols -l); fi
    awk -v object="$object" "$keys" <<<"$symbols"
done | sort -u | awk -F '\t' '
    $1 == last { files = files "\n    " $2; ++count; next }
    { if (count > 1) report(); last = $1; files = "    " $2; count = 1 }
    END { if (count > 1) report(); exit failed }
    function report() {
        printf "the private name %s is defined by more than one file of the program:\n%s\n", last, files > "/dev/stderr"
        failed = 1
    }'
