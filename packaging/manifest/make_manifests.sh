#!/bin/sh
# Writes the build's manifests for use without registering, from its built module:
#   make_manifests.sh BUILD_DIR
# BUILD_DIR/QuarnelScheduleMgr.manifest (the assembly manifest, to lie beside the module) and
# BUILD_DIR/scheduler_tour.exe.manifest (the example program's application manifest). The
# build's qsm_manifest reads the module under the build's Wine prefix; its streams go to files,
# since the prefix's service processes keep the streams of the process that brings it up.
set -eu
build=$1
module="Z:$(cd "$build" && pwd | tr / '\\')\\QuarnelScheduleMgr.dll"
make() {  # make OUT ARGS...
    out=$1
    shift
    if ! "$build/winerun" "$build/qsm_manifest.exe" "$module" "$@" </dev/null >"$out.new" 2>"$out.err"; then
        echo "make_manifests.sh: qsm_manifest $* failed:" >&2
        cat "$out.err" >&2
        exit 1
    fi
    mv "$out.new" "$out"
    rm -f "$out.err"
}
make "$build/QuarnelScheduleMgr.manifest" assembly
make "$build/scheduler_tour.exe.manifest" application scheduler_tour
