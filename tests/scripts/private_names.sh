#!/usr/bin/env bash
# Fails when two files of one test program define a private name of the same name (in an anonymous
# namespace, or static): where the files are compiled eight to a unit the two names meet, and a
# function of one file can silently become an overload of another's. Reads the objects of a
# program whose files were compiled one by one.
#
#   private_names.sh OBJECT...
set -euo pipefail

for object in "$@"; do
    [[ $object == *.o ]] || continue # the precompiled header comes with the objects
    # Local symbols only: the names with internal linkage that this file defines. A name in an
    # anonymous namespace is keyed by the first name inside it (a function, a variable, a class
    # with all its members, wherever it appears, as in a template argument); a static one by its
    # qualified name. Overloads thus count as one name of the file that defines them.
    nm -C --defined-only "$object" | awk -v object="$object" '
        $2 ~ /^[tdbr]$/ {
            name = $0
            sub(/^[^ ]* [^ ]* /, "", name)
            gsub(/\(anonymous namespace\)/, "{anonymous}", name)
            if (match(name, /vl::([A-Za-z0-9_]+::)*\{anonymous\}::[A-Za-z0-9_]+/) ||
                match(name, /^([^ (<]+ )?vl::[A-Za-z0-9_:]+/)) {
                key = substr(name, RSTART, RLENGTH)
                sub(/^.* /, "", key)
                print key "\t" object
            }
        }'
done | sort -u | awk -F '\t' '
    $1 == last { files = files "\n    " $2; ++count; next }
    { if (count > 1) report(); last = $1; files = "    " $2; count = 1 }
    END { if (count > 1) report(); exit failed }
    function report() {
        printf "the private name %s is defined by more than one file of the program:\n%s\n", last, files > "/dev/stderr"
        failed = 1
    }'
