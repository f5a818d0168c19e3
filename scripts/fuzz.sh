#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each of them for a
# while (default 30 s each; give another number of seconds as the first argument). Seeds
# come from Fuzz/Corpus and from the template; the growing corpora stay in build-fuzz/.
# Any crash, sanitizer report or broken property is a finding: the input is saved under
# build-fuzz/findings/ and the script fails.
INTROFORGER_BUILD_DIR="${INTROFORGER_FUZZ_BUILD_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/build-fuzz}"
export INTROFORGER_BUILD_DIR
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
SECONDS_EACH="${1:-30}"
install_packages "${BUILD_PACKAGES[@]}" "${FUZZ_PACKAGES[@]}"

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  cmake -S "$REPO" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DINTROFORGER_BUILD_FUZZERS=ON -DINTROFORGER_BUILD_TESTS=OFF -DINTROFORGER_BUILD_BENCHMARKS=OFF \
    -DINTROFORGER_BUILD_STUDIO=OFF \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
fi
cmake --build "$BUILD_DIR" --target FuzzTargets --parallel "$(nproc)"

TEMPLATE="$REPO/Templates/4k_intro"
declare -A SEEDS=(
  [ScriptFuzzer]="$REPO/Fuzz/Corpus/Script $TEMPLATE/BuildDLLs.script $TEMPLATE/BuildEXE.script $TEMPLATE/RunEXE.script $TEMPLATE/MinifyShader.script"
  [ConfigFuzzer]="$REPO/Fuzz/Corpus/Config $TEMPLATE/Main.config $TEMPLATE/Minified.config $TEMPLATE/MyProject.introforger"
  [TimingsFuzzer]="$REPO/Fuzz/Corpus/Timings $TEMPLATE/timings_and_texts.inc"
  [HeaderFuzzer]="$REPO/Fuzz/Corpus/Header"
  [MinifierFuzzer]="$REPO/Fuzz/Corpus/Minifier $TEMPLATE/shader.glsl $REPO/Tests/Minifier/Shaders"
  [CommandLineFuzzer]="$REPO/Fuzz/Corpus/CommandLine"
  [PackedStreamFuzzer]="$REPO/Fuzz/Corpus/PackedStream"
)

mkdir -p "$BUILD_DIR/findings"
failed=()
for target in ScriptFuzzer ConfigFuzzer TimingsFuzzer HeaderFuzzer MinifierFuzzer CommandLineFuzzer PackedStreamFuzzer; do
  corpus="$BUILD_DIR/corpus/$target"
  mkdir -p "$corpus"
  for seed in ${SEEDS[$target]}; do
    if [ -d "$seed" ]; then
      cp -n "$seed"/* "$corpus"/ 2>/dev/null || true
    else
      cp -n "$seed" "$corpus"/
    fi
  done
  echo "== $target: ${SECONDS_EACH} s"
  started=$(date +%s)
  if "$BUILD_DIR/fuzz/$target" -max_total_time="$SECONDS_EACH" -max_len=8192 -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$BUILD_DIR/findings/$target-" "$corpus" \
      >"$BUILD_DIR/findings/$target.log" 2>&1; then
    echo "   no finding; $(grep -E '^stat::number_of_executed_units' "$BUILD_DIR/findings/$target.log" | awk '{print $2}') inputs in $(( $(date +%s) - started )) s, corpus $(ls "$corpus" | wc -l) files"
  else
    echo "   FINDING, see $BUILD_DIR/findings/$target.log:"
    grep -E 'FINDING|ERROR: |SUMMARY|runtime error|Test unit written' "$BUILD_DIR/findings/$target.log" | head -20
    failed+=("$target")
  fi
done
if [ "${#failed[@]}" -gt 0 ]; then
  echo "Fuzz targets with findings: ${failed[*]}"
  exit 1
fi
