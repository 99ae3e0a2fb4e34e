#!/bin/sh
# The examples as the installed documentation gives them: installs the build into a fresh stage
# (DESTDIR), finds the sources and README below the documentation directory, and builds them
# there with the README's CMake project and with its pkg-config line, against the stage. The
# build's layout comes from the environment that tests/CMakeLists.txt sets.
set -eu

work=$(mktemp -d /tmp/zuqorExamplesXXXXXX)
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! DESTDIR="$stage" "$ZUQOR_CMAKE" --install "$ZUQOR_BUILD_DIR" >"$work/install.log" 2>&1; then
    cat "$work/install.log" >&2
    echo "FAIL: the install into $stage failed" >&2
    exit 1
fi

docs="$stage$ZUQOR_DOCDIR/examples"
for file in $ZUQOR_EXAMPLES README.md; do
    cmp -s "$ZUQOR_SOURCE_DIR/examples/$file" "$docs/$file" ||
        fail "$ZUQOR_DOCDIR/examples/$file is not the source's $file"
done
# Exactly those files.
installed=$(cd "$docs" 2>/dev/null && ls | tr '\n' ' ')
[ "$installed" = "$(echo $ZUQOR_EXAMPLES README.md | tr ' ' '\n' | sort | tr '\n' ' ')" ] ||
    fail "$ZUQOR_DOCDIR/examples holds: $installed"

# The README's blocks of one language, without their fences.
block() {
    sed -n "/^\`\`\`$1\$/,/^\`\`\`\$/p" "$docs/README.md" | sed '1d;$d'
}

# A copy of the installed examples, as the README says.
project="$work/project"
mkdir -p "$project"
cp "$docs"/*.c "$project/"
block cmake >"$project/CMakeLists.txt"
[ -s "$project/CMakeLists.txt" ] || fail "the README has no CMake project"

# No plug-in of the machine is registered and no device attached, and the stage's own
# registration lies outside the places the manager reads: every example finds nothing.
run_examples() {
    for example in $ZUQOR_EXAMPLES; do
        program="$1/${example%.c}"
        if LD_LIBRARY_PATH="$stage$ZUQOR_LIBDIR" "$program" >"$work/run.out" 2>&1; then
            grep -q "^devices: 0\$\|^No device found.\$" "$work/run.out" ||
                fail "$2 ${example%.c} printed: $(cat "$work/run.out")"
        else
            fail "$2 ${example%.c} failed: $(cat "$work/run.out")"
        fi
    done
}

if "$ZUQOR_CMAKE" -S "$project" -B "$project/build" -Dzuqor_DIR="$stage$ZUQOR_LIBDIR/cmake/zuqor" \
    "-DCMAKE_C_FLAGS=$ZUQOR_C_FLAGS" >"$work/cmake.out" 2>&1 &&
    "$ZUQOR_CMAKE" --build "$project/build" >>"$work/cmake.out" 2>&1; then
    run_examples "$project/build" "the CMake-built"
else
    fail "the README's CMake project does not build: $(cat "$work/cmake.out")"
fi

# The pkg-config line, with the project's warnings made errors and its sanitizers, for each
# example in turn.
line=$(block sh | grep "pkg-config")
[ -n "$line" ] || fail "the README has no pkg-config line"
export PKG_CONFIG_PATH="$stage$ZUQOR_LIBDIR/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$stage"
mkdir -p "$work/pc"
cp "$docs"/*.c "$work/pc/"
for example in $ZUQOR_EXAMPLES; do
    name=${example%.c}
    command=$(echo "$line" | sed "s/list_devices/$name/g; s#^cc #$ZUQOR_CC $ZUQOR_C_FLAGS #;
        s#pkg-config #$ZUQOR_PKG_CONFIG #")
    (cd "$work/pc" && sh -c "$command") >"$work/cc.out" 2>&1 ||
        fail "the README's pkg-config line does not build $example: $(cat "$work/cc.out")"
done
run_examples "$work/pc" "the pkg-config-built"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) of the installed examples failed" >&2
    exit 1
fi
echo "the installed examples build as their README says"
