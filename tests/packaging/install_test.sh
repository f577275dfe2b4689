#!/bin/sh
# Installs the build into a fresh prefix, checks that its headers are the
# public contract and complete, then builds the guide's embedding example
# against the installed package (find_package(kelvane)) and runs it,
# and runs the installed program with a plugin configuration, which makes it
# load its plugin support library from the prefix.
#
#   install_test.sh BUILD_DIR SOURCE_DIR CXX_COMPILER
set -eu
build=$1
src=$(cd "$2" && pwd)
cxx=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }
for f in bin/kelvane lib/kelvane/libkelvane_plugins.so lib/kelvane/libkelvane_engine.a \
         include/kelvane/engine/kelvane.h include/kelvane/engine/standard_imports.h \
         include/kelvane/sdk/serve/serve.h include/kelvane/sdk/framework/import.h \
         lib/cmake/kelvane/kelvaneConfig.cmake; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done

# Only the public contract is installed: nothing from internal/ or testing/,
# and every header of the project that an installed header includes (a
# quoted include whose first folder is one of src/) is installed too.
inc=$prefix/include/kelvane
hidden=$(cd "$inc" && find . -path '*/internal/*' -o -path '*/testing/*')
[ -z "$hidden" ] || fail "headers behind the contract are installed: $hidden"
tops=" $(cd "$src/src" && ls -d */ | tr -d / | tr '\n' ' ') "
missing=$(cd "$inc" && find . -name '*.h' | sort | while read -r h; do
  sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$h" | while read -r i; do
    case $tops in *" ${i%%/*} "*) [ -e "$i" ] || echo "${h#./} includes $i, which is not installed" ;; esac
  done
done)
[ -z "$missing" ] || fail "$missing"

# A host program built against the installed package.
cmake -S "$src/docs/examples/embed" -B "$tmp/embed" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >"$tmp/configure.log" 2>&1 ||
  { cat "$tmp/configure.log"; fail "configuring the example"; }
cmake --build "$tmp/embed" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; fail "building the example"; }

printf '# Only admins may deploy.\n\nmain = rule { role == "admin" }\n' >"$tmp/admin.kelvane"
printf 'import "time"\n\nmain = rule { time.now.year > 2000 }\n' >"$tmp/time.kelvane"
out=$("$tmp/embed/embed" "$tmp/admin.kelvane" admin) || fail "admin is not allowed: $out"
case $out in *"Kelvane Result: true"*"Description: Only admins may deploy."*) ;; *) fail "unexpected output: $out" ;; esac
code=0; "$tmp/embed/embed" "$tmp/admin.kelvane" >/dev/null || code=$?
[ "$code" = 1 ] || fail "a guest is allowed or the policy failed (exit $code)"
"$tmp/embed/embed" "$tmp/time.kelvane" >/dev/null || fail "the standard imports are not there"

# The installed program finds its plugin support library: a plugin that
# does not exist fails to start instead of failing to load the library.
printf 'import "x"\n\nmain = rule { x.y }\n' >"$tmp/plugin.kelvane"
printf '{"imports": {"x": {"path": "%s/no-such-plugin"}}}\n' "$tmp" >"$tmp/kelvane.json"
code=0; out=$(cd "$tmp" && "$prefix/bin/kelvane" apply -config kelvane.json plugin.kelvane 2>&1) || code=$?
[ "$code" != 0 ] || fail "a missing plugin passes"
case $out in *"plugin support library"*) fail "the library is not found: $out" ;; esac
# A plugin built against the installed kit, run by the installed program:
# the inventory example's own test cases pass.
mkdir -p "$tmp/plugin"
cat >"$tmp/plugin/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(inventory_plugin LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
find_package(kelvane REQUIRED)
add_subdirectory("$src/examples/plugins/inventory" inventory)
CMAKE
cmake -S "$tmp/plugin" -B "$tmp/plugin/build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_PREFIX_PATH="$prefix" >"$tmp/configure.log" 2>&1 ||
  { cat "$tmp/configure.log"; fail "configuring the plugin"; }
cmake --build "$tmp/plugin/build" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; fail "building the plugin"; }
cp -R "$src/examples/plugins/inventory" "$tmp/inventory"
out=$(cd "$tmp/inventory" && PATH="$tmp/plugin/build/inventory:$PATH" "$prefix/bin/kelvane" test 2>&1) ||
  fail "the inventory's tests fail with the installed program: $out"
echo "installed, built and ran the example and a plugin"
