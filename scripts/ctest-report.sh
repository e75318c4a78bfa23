#!/usr/bin/env bash
# Summarises a CTest run from its console log (run with --output-on-failure):
# one line per test program with its counts, then each failed test with the
# first lines of its output, then one line of totals. Exits non-zero when a
# test failed or none ran.
#
#   bash scripts/ctest-report.sh BUILD_DIR CTEST_LOG [NAME]
set -euo pipefail

build="$1"
log="$2"
name="${3:-tests}"
# Lines of a failed test's output shown here; the log has all of them.
shown_lines=60

programs="$(mktemp)"
trap 'rm -f "$programs"' EXIT
# Each test's program: the word before its first gtest option (after any
# launcher such as wine or the PID-namespace script); a test that is not a
# GoogleTest case stands for itself.
ctest --test-dir "$build" --show-only=json-v1 2>/dev/null | jq -r '
  .tests[] | .name as $name | .command as $c
  | ($c | map(startswith("--gtest")) | index(true)) as $i
  | $name + "\t" + (if $i then $c[$i - 1] | split("/") | last else $name end)' >"$programs"

awk -F'\t' -v name="$name" -v logfile="$log" -v shown="$shown_lines" '
  FNR == NR { program[$1] = $2; next }
  function flush_output() { if (more > 0) failures = failures sprintf("\n    ... %d more lines in %s", more, logfile); more = 0 }
  /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
    flush_output(); showing = 0
    line = $0
    sub(/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: /, "", line)
    test = line; sub(/ .*/, "", test)
    status = "Failed"
    if (line ~ /  Passed +[0-9.]+ sec/) status = "Passed"
    else if (line ~ /\*\*\*Skipped/) status = "Skipped"
    p = (test in program) ? program[test] : "(other)"
    seen[p] = 1
    count[p, status]++; total[status]++
    if (status == "Failed") {
      failures = failures "\n  " test " (" p "):" ; sub(/.*\*\*\*/, "", line); failures = failures " " line
      showing = 1; printed = 0
    }
    next
  }
  /^ *Start +[0-9]+: / || /tests passed|tests failed out of/ { flush_output(); showing = 0; next }
  showing {
    if (printed < shown) { failures = failures "\n    | " $0; printed++ } else more++
  }
  END {
    flush_output()
    n = 0; for (p in seen) names[++n] = p
    for (i = 2; i <= n; i++) for (j = i; j > 1 && names[j - 1] > names[j]; j--) { t = names[j]; names[j] = names[j - 1]; names[j - 1] = t }
    for (i = 1; i <= n; i++) {
      p = names[i]
      text = (count[p, "Passed"] + 0) " passed"
      if (count[p, "Skipped"]) text = text ", " count[p, "Skipped"] " skipped"
      if (count[p, "Failed"]) text = text ", " count[p, "Failed"] " FAILED"
      printf "  %-28s %s\n", p, text
    }
    if (failures != "") printf "Failed:%s\n", failures
    printf "%s: %d passed, %d failed, %d skipped (full output: %s)\n", name,
      total["Passed"], total["Failed"], total["Skipped"], logfile
    exit (total["Failed"] > 0 || total["Passed"] + total["Skipped"] == 0) ? 1 : 0
  }' "$programs" "$log"
