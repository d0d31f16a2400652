# Sourced by run.sh and test.sh. A moved or copied clone brings build folders
# configured for its old place, which CMake refuses with an error about
# another directory: such a folder is set up afresh here (its objects are
# rebuilt, mostly from the compiler cache). Arguments: the folder, and the
# name of the script that says so.
reset_moved_build_dir() {
  local dir=$1 who=$2 cached
  [ -f "$dir/CMakeCache.txt" ] || return 0
  cached=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' "$dir/CMakeCache.txt")
  if [ -z "$cached" ] || [ "$(realpath -m "$cached")" != "$(realpath "$dir")" ]; then
    echo "$who: $dir/ was set up for ${cached:-another folder}; setting it up again for this clone" >&2
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles" "$dir/build.ninja" "$dir/.ninja_deps" "$dir/.ninja_log"
  fi
}
