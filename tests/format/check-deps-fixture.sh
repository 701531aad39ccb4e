#!/bin/sh
# check-deps-fixture.sh PYTHON CHECK FIXTURE_DIR: CHECK must fail on the fixture's tree and report
# exactly the lines marked "bad:", each at its own file and line, and nothing else.
set -u
python=$1
check=$2
fixture=$3
out=$(mktemp)
trap 'rm -f "$out" "$out.found" "$out.marked"' EXIT
if "$python" "$check" --exceptions "$fixture/exceptions.txt" "$fixture/src" >"$out"; then
    echo "check-deps passed on a tree of bad dependencies:"
    cat "$out"
    exit 1
fi
sed -n 's/^\([^ :]*:[0-9][0-9]*\): .*/\1/p' "$out" | sort >"$out.found"
{
    (cd "$fixture/src" && grep -rn 'bad:' . | sed 's|^\./||')
    (cd "$fixture" && grep -n 'bad:' exceptions.txt | sed 's|^|exceptions.txt:|')
} | cut -d: -f1,2 | sort >"$out.marked"
if ! diff -u "$out.marked" "$out.found"; then
    echo "(- marked bad but not reported, + reported but not marked) check-deps said:"
    cat "$out"
    exit 1
fi
echo "check-deps-fixture: all $(wc -l <"$out.marked") bad dependencies reported, one by one"
