#!/bin/sh
# Installs the build into a fresh stage (DESTDIR), checks the tree it makes, installs again over a
# names file that holds names, then builds the smallest application with pkg-config against the
# stage and runs it there. The build's layout comes from the environment that
# tests/install/CMakeLists.txt sets: every directory is an absolute path without the stage, and
# ZUQOR_STD_* are the three standard directories below which the libraries find their data;
# ZUQOR_PLUGINDIR is the PCI plug-in's private directory.
set -eu

work=$(mktemp -d /tmp/zuqorInstallXXXXXX)
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

install_stage() {
    if ! DESTDIR="$stage" "$ZUQOR_CMAKE" --install "$ZUQOR_BUILD_DIR" >"$work/install.log" 2>&1
    then
        cat "$work/install.log" >&2
        echo "FAIL: the install into $stage failed" >&2
        exit 1
    fi
}

# The value of one dynamic-section entry ("soname", "runpath", "rpath") of an ELF file.
elf_entry() {
    "$ZUQOR_READELF" -d "$1" | sed -n "s/.*Library $2: \[\(.*\)\]$/\1/p"
}

version=$ZUQOR_VERSION
major=$ZUQOR_SOVERSION
libdir=$ZUQOR_LIBDIR
state="$ZUQOR_STD_SHAREDSTATEDIR/zuqormanager"
names="$state/zuqorpci.ini"
plugindir=$ZUQOR_PLUGINDIR
plugin="$plugindir/libzuqorpci.so.$major"

install_stage

# One check per line: what to check, the installed path, and what it must be or hold.
while read -r check path expected; do
    file="$stage$path"
    case $check in
    file) [ -f "$file" ] && [ ! -L "$file" ] || fail "$path is not a regular file" ;;
    link) [ -L "$file" ] && [ "$(readlink "$file")" = "$expected" ] ||
        fail "$path is not a link to $expected" ;;
    soname) [ "$(elf_entry "$file" soname)" = "$expected" ] ||
        fail "$path lacks the soname $expected" ;;
    # The installed flavor reads the machine's absolute places, the sandbox flavor relative ones.
    flavor) grep -q -a -F "$expected" "$file" || fail "$path is not the installed flavor" ;;
    same) cmp -s "$ZUQOR_SOURCE_DIR/$expected" "$file" || fail "$path differs from $expected" ;;
    executable) [ -f "$file" ] && [ -x "$file" ] || fail "$path is not an executable file" ;;
    mode) [ -e "$file" ] && [ "$(stat -c %a "$file")" = "$expected" ] ||
        fail "$path does not exist with mode $expected" ;;
    empty) [ -f "$file" ] && [ ! -s "$file" ] || fail "$path is not an empty file" ;;
    *) fail "unknown check $check" ;;
    esac
done <<EOF
file $libdir/libzuqormgr.so.$version
link $libdir/libzuqormgr.so.$major libzuqormgr.so.$version
link $libdir/libzuqormgr.so libzuqormgr.so.$major
soname $libdir/libzuqormgr.so.$version libzuqormgr.so.$major
flavor $libdir/libzuqormgr.so.$version /proc/driver/zu/
file $plugindir/libzuqorpci.so.$version
link $plugindir/libzuqorpci.so.$major libzuqorpci.so.$version
soname $plugindir/libzuqorpci.so.$version libzuqorpci.so.$major
flavor $plugindir/libzuqorpci.so.$version /proc/driver/zu/
file $libdir/libzupcibrd.so.1
soname $libdir/libzupcibrd.so.1 libzupcibrd.so.1
flavor $libdir/libzupcibrd.so.1 /sys/
same $ZUQOR_INCLUDEDIR/zuqor/qorManager.h include/zuqor/qorManager.h
same $ZUQOR_INCLUDEDIR/zuqor/qorPlugin.h include/zuqor/qorPlugin.h
same $ZUQOR_INCLUDEDIR/zuqor/qorStatus.h include/zuqor/qorStatus.h
file $libdir/pkgconfig/zuqormgr.pc
file $libdir/cmake/zuqor/zuqorConfig.cmake
file $libdir/cmake/zuqor/zuqorConfigVersion.cmake
file $libdir/cmake/zuqor/zuqorTargets.cmake
executable $ZUQOR_BINDIR/qorls
file $ZUQOR_MANDIR/man1/qorls.1
same $ZUQOR_DATADIR/bash-completion/completions/qorls tools/qorls/qorls.bash-completion
executable $ZUQOR_BINDIR/qorcheck
file $ZUQOR_MANDIR/man1/qorcheck.1
mode $state 755
mode $state/zuqorpci.loc 600
empty $state/zuqorpci.loc
mode $names 644
empty $names
EOF

# The build's own run paths never reach the machine: none, or the library directory.
for path in "$libdir/libzuqormgr.so.$version" "$plugin" "$libdir/libzupcibrd.so.1" \
    "$ZUQOR_BINDIR/qorls" "$ZUQOR_BINDIR/qorcheck"; do
    runpath="$(elf_entry "$stage$path" runpath)$(elf_entry "$stage$path" rpath)"
    [ -z "$runpath" ] || [ "$runpath" = "$libdir" ] || fail "$path has the run path $runpath"
done

# The manager finds the plug-in by the absolute path of its soname file, outside any stage.
registration="$stage$ZUQOR_STD_MULTIARCHLIBDIR/zuqormanager/registration/zuqorpci.ini"
printf '[Plugin]\nQorPluginInterfaceVersion=1\nQorPluginPath=%s\n' "$plugin" >"$work/registration"
cmp -s "$work/registration" "$registration" || fail "the registration does not name $plugin"
[ -e "$stage$plugin" ] || fail "the registered plug-in $plugin is not installed"

# Exactly the shipped model files.
models="$stage$ZUQOR_STD_LIBDIR/zuqormanager/hardwareregistration"
(cd "$ZUQOR_SOURCE_DIR/data/hardwareregistration" && ls) >"$work/shipped"
(cd "$models" 2>/dev/null && ls) >"$work/installed" || true
cmp -s "$work/shipped" "$work/installed" || fail "$models does not hold the shipped model files"
while read -r model; do
    cmp -s "$ZUQOR_SOURCE_DIR/data/hardwareregistration/$model" "$models/$model" ||
        fail "model file $model differs"
done <"$work/shipped"

# The plug-in stays out of the loader's directories: only its registration names it.
[ -z "$(find "$stage" -name 'libzuqorpci*' ! -path "$stage$plugindir/*")" ] ||
    fail "the plug-in is installed outside $plugindir"

# Neither the sandbox flavor nor the tools of the build are installed.
leaked=$(find "$stage" -name 'libzurelocations*' -o -name qorsim -o -name list_devices \
    -o -name 'test_*' -o -name 'bench_*' -o -name sandbox)
[ -z "$leaked" ] || fail "installed what stays in the build: $leaked"

# A reinstall keeps the users' names, and the permissions they left.
printf '[MR00:00,08]\nModel = "QOR Switch Box S4"\nTerminalName = "QOR1"\n' >"$work/names"
cp "$work/names" "$stage$names"
chmod 600 "$stage$names"
install_stage
cmp -s "$work/names" "$stage$names" || fail "the reinstall changed the names file"
[ "$(stat -c %a "$stage$names")" = 600 ] || fail "the reinstall changed the names file's mode"
[ -f "$stage$state/zuqorpci.loc" ] || fail "the reinstall lost the lock file"

# A reinstall over the open modes of older installs takes from other users what let them hold
# the lock or change the names, and nothing else.
chmod 666 "$stage$names" "$stage$state/zuqorpci.loc"
install_stage
cmp -s "$work/names" "$stage$names" || fail "the reinstall changed the names file"
[ "$(stat -c %a "$stage$names")" = 664 ] || fail "the reinstall left others write the names file"
[ "$(stat -c %a "$stage$state/zuqorpci.loc")" = 660 ] ||
    fail "the reinstall left others open the lock file"

# The staged qorls starts on the staged libraries.
LD_LIBRARY_PATH="$stage$libdir" "$stage$ZUQOR_BINDIR/qorls" --version >"$work/qorls.out" 2>&1 ||
    fail "the staged qorls does not start: $(cat "$work/qorls.out")"
"$stage$ZUQOR_BINDIR/qorcheck" --version >"$work/qorcheck.out" 2>&1 ||
    fail "the staged qorcheck does not start: $(cat "$work/qorcheck.out")"

# An application built as the README says, against the stage.
export PKG_CONFIG_PATH="$stage$libdir/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$stage"
modversion=$("$ZUQOR_PKG_CONFIG" --modversion zuqormgr) || modversion=""
[ "$modversion" = "$version" ] || fail "pkg-config reports version '$modversion', not $version"
flags=$("$ZUQOR_PKG_CONFIG" --cflags --libs zuqormgr) || fail "pkg-config knows no zuqormgr"
# The option lists are split into words on purpose.
if $ZUQOR_CC $ZUQOR_C_FLAGS "$ZUQOR_SOURCE_DIR/examples/list_devices.c" -o "$work/app" $flags \
    >"$work/cc.out" 2>&1; then
    # No plug-in of the machine is registered and no device attached, and the stage's own
    # registration lies outside the places the manager reads.
    if LD_LIBRARY_PATH="$stage$libdir" "$work/app" >"$work/app.out" 2>&1; then
        [ "$(cat "$work/app.out")" = "No device found." ] ||
            fail "the application printed: $(cat "$work/app.out")"
    else
        fail "the application failed: $(cat "$work/app.out")"
    fi
else
    fail "building the application with '$flags' failed: $(cat "$work/cc.out")"
fi

# The same application from a three-line CMake project, through the installed CMake package.
project="$work/cmake-app"
mkdir -p "$project"
cat >"$project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(app C)
find_package(zuqor $major REQUIRED)
add_executable(app "$ZUQOR_SOURCE_DIR/examples/list_devices.c")
target_link_libraries(app PRIVATE zuqor::zuqormgr)
EOF
if "$ZUQOR_CMAKE" -S "$project" -B "$project/build" -Dzuqor_DIR="$stage$libdir/cmake/zuqor" \
    "-DCMAKE_C_FLAGS=$ZUQOR_C_FLAGS" >"$work/cmake.out" 2>&1 &&
    "$ZUQOR_CMAKE" --build "$project/build" >>"$work/cmake.out" 2>&1; then
    LD_LIBRARY_PATH="$stage$libdir" "$project/build/app" >"$work/cmake-app.out" 2>&1 &&
        [ "$(cat "$work/cmake-app.out")" = "No device found." ] ||
        fail "the CMake-built application printed: $(cat "$work/cmake-app.out")"
else
    fail "building the application with find_package(zuqor) failed: $(cat "$work/cmake.out")"
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) of the installed tree failed" >&2
    exit 1
fi
echo "the installed tree in $stage passed every check"
