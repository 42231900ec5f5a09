# The hardening stages, shared by tools/test and tools/fuzz: the libFuzzer targets, and the unit
# and in-process UI tests built with AddressSanitizer and UndefinedBehaviorSanitizer. Sourced
# after setup.sh, not run. Each stage prints what it found and returns non-zero on any finding.

KF_FUZZ_TARGETS="dictionary image_name mnemosyne_cards anki_protobuf"
kf_fuzz_build="$kf_root/build-fuzz"
kf_asan_build="$kf_root/build-asan"

# Every report ends the process: a sanitizer that only printed would let the test pass.
kf_sanitizer_env=(
  "UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1"
)

# Set by kf_fuzz_run.
kf_fuzz_executions=0
kf_fuzz_passed=0
kf_fuzz_failed=0

# The fuzz targets, in a build folder of their own configured with clang.
kf_fuzz_setup () {
  if [ ! -f "$kf_fuzz_build/build.ninja" ]; then
    CC=clang CXX=clang++ meson setup "$kf_fuzz_build" "$kf_root" -Dfuzz=true -Dtests=false \
      -Db_sanitize=address,undefined -Db_lundef=false >/dev/null || return 1
  fi
  local targets=() target
  for target in $KF_FUZZ_TARGETS; do targets+=("tests/fuzz/fuzz-$target"); done
  ninja -C "$kf_fuzz_build" "${targets[@]}" >/dev/null || ninja -C "$kf_fuzz_build" "${targets[@]}"
}

# kf_fuzz_run SECONDS FINDINGS: runs all targets side by side for SECONDS each, starting from the
# seed corpus and what earlier runs in this build folder added to it. A crash, a sanitizer
# report, a leak, a broken invariant (the target aborts) or an input that takes over 10 s is a
# finding; libFuzzer writes the input to FINDINGS as <target>-crash-..., -leak-..., -timeout-....
kf_fuzz_run () {
  local seconds=$1 findings=$2 target scratch
  local -A pid
  mkdir -p "$findings"
  # The files the targets write, on tmpfs where there is one; removed below whatever happened.
  scratch=$(mktemp -d "$( [ -w /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}" )/kf-fuzz.XXXXXX") || return 1
  for target in $KF_FUZZ_TARGETS; do
    mkdir -p "$kf_fuzz_build/corpus/$target"
    (cd "$findings" && exec env "${kf_sanitizer_env[@]}" ASAN_OPTIONS=abort_on_error=1 TMPDIR="$scratch" \
      "$kf_fuzz_build/tests/fuzz/fuzz-$target" -max_total_time="$seconds" -timeout=10 \
      -print_final_stats=1 -artifact_prefix="$findings/$target-" \
      "$kf_fuzz_build/corpus/$target" "$kf_root/tests/fuzz/corpus/$target") >"$findings/$target.log" 2>&1 &
    pid[$target]=$!
  done
  kf_fuzz_executions=0; kf_fuzz_passed=0; kf_fuzz_failed=0
  for target in $KF_FUZZ_TARGETS; do
    local status=0 runs
    wait "${pid[$target]}" || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$findings/$target.log" | tail -1)
    kf_fuzz_executions=$((kf_fuzz_executions + ${runs:-0}))
    if [ "$status" -eq 0 ] && ! ls "$findings/$target-"* >/dev/null 2>&1; then
      kf_fuzz_passed=$((kf_fuzz_passed + 1))
      echo "fuzz-$target: ${runs:-0} executions in ${seconds} s, no finding"
    else
      kf_fuzz_failed=$((kf_fuzz_failed + 1))
      echo "fuzz-$target: FINDING (status $status) after ${runs:-0} executions; log $findings/$target.log"
      grep -E -A30 '^(==[0-9]+==|[a-z ]+ fuzz finding:|.*runtime error:)' "$findings/$target.log" | head -60
      ls "$findings/$target-"* 2>/dev/null
    fi
  done
  rm -rf "$scratch"
  [ "$kf_fuzz_failed" -eq 0 ]
}

# The unit and UI suites built with both sanitizers (gcc, as the program is built) and run under
# a display and a session bus of their own. Leaks are reported too: only the toolkit's own
# caches are suppressed, each with its reason, in tests/lsan-suppressions.txt. Any report in any
# log fails the stage, even one from a process whose test passed.
kf_asan_run () {
  if [ ! -f "$kf_asan_build/build.ninja" ]; then
    CC=gcc CXX=g++ meson setup "$kf_asan_build" "$kf_root" -Db_sanitize=address,undefined \
      -Db_lundef=false >/dev/null || return 1
  fi
  ninja -C "$kf_asan_build" >/dev/null || { ninja -C "$kf_asan_build"; return 1; }
  local status=0 log="$kf_asan_build/meson-logs/testlog.txt"
  rm -f "$log"
  # Whole stacks for leaks, so that a suppression matches the library that allocated; they and
  # the sanitizers' checks make the UI tests several times slower, hence the longer time-outs,
  # of meson and of the tests' own waits.
  env "${kf_sanitizer_env[@]}" \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:fast_unwind_on_malloc=0 \
    LSAN_OPTIONS="suppressions=$kf_root/tests/lsan-suppressions.txt" KF_WAIT_SCALE=5 \
    "${kf_own_display[@]}" meson test -C "$kf_asan_build" --no-rebuild --suite unit --suite ui \
      --print-errorlogs --num-processes "$(nproc)" --timeout-multiplier 5 >"$kf_asan_build/asan-stage.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ] && [ -f "$log" ] \
     && ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log"; then
    echo "asan: $(grep -cE '^ *[0-9]+/[0-9]+ .* OK ' "$kf_asan_build/asan-stage.log") test programs under AddressSanitizer and UndefinedBehaviorSanitizer, no report"
    return 0
  fi
  echo "asan: FAILED (status $status); log $log"
  grep -E -B2 -A30 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$log" | head -80
  grep -E '^ *[0-9]+/[0-9]+ ' "$kf_asan_build/asan-stage.log" | grep -v ' OK ' | head -20
  return 1
}

# The kill tests run in the main test run; they print "kill points: N tried, N failed".
# kf_kill_points TESTLOG_JSON prints the sums as "TRIED FAILED".
kf_kill_points () {
  grep -o 'kill points: [0-9]* tried, [0-9]* failed' "$1" 2>/dev/null \
    | awk '{ tried += $3; failed += $5 } END { print tried + 0, failed + 0 }'
}

# kf_hardening TESTLOG_JSON: tools/test's part after the main run. Each fuzz target and the
# sanitizer run count as one test each in the caller's `passed` and `failed`; then the fuzz and
# kill figures are printed. KF_HARDENING=0 leaves the stages out, for a quick run.
kf_hardening () {
  if [ "${KF_HARDENING:-1}" != 0 ]; then
    local started=$SECONDS
    rm -rf "$kf_fuzz_build/findings"
    if kf_fuzz_setup; then
      kf_fuzz_run 60 "$kf_fuzz_build/findings"
    else
      echo "fuzz: the targets did not build"
      kf_fuzz_failed=$(echo $KF_FUZZ_TARGETS | wc -w)
    fi
    passed=$((passed + kf_fuzz_passed))
    failed=$((failed + kf_fuzz_failed))
    if kf_asan_run; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
    echo "fuzz and sanitizer stages: $((SECONDS - started)) s"
  fi
  local tried killed_failed
  read -r tried killed_failed < <(kf_kill_points "$1")
  if [ "${KF_HARDENING:-1}" != 0 ]; then
    echo "fuzz: $kf_fuzz_executions executions, $kf_fuzz_failed findings"
  else
    echo "fuzz and sanitizer stages: skipped (KF_HARDENING=0)"
  fi
  if [ "$tried" -gt 0 ]; then
    echo "kill points: $tried tried, $killed_failed failed"
  else
    echo "kill points: none tried (the kill tests did not run)"
  fi
}
