# What the failed tests reported, in a few lines each, for the end of a run: ctest prints a failed test's output
# where the test ended, and a run's last lines (what a CI report keeps) are the fuzzing's, not the failure.
#
# test_failures_digest LOG...: reads ctest's --output-on-failure output and prints, for each failed test (at most
# six), its status line and gtest's failure messages: the "file:line: Failure" line and the few lines after it
# that name the check and its values, not the long texts a test appends (a server's whole log), and the top of
# the stack of a program ended through std::terminate. A test without such a message (killed, timed out,
# crashed) gets its last lines instead.
test_failures_digest() {
  awk '
    function flush(   i) {
      if (!failed) return
      if (++tests > 6) { failed = 0; return }
      print "test: " status
      if (messages == 0)
        for (i = (kept > 6 ? kept - 5 : 1); i <= kept; i++) print "  " substr(tail[i], 1, 200)
      else
        for (i = 1; i <= shown; i++) print "  " substr(lines[i], 1, 200)
      failed = 0
    }
    /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / {
      flush()
      failed = ($0 ~ /\*\*\*|Failed/ && $0 !~ / Passed /)
      status = $0; sub(/^ +/, "", status)
      messages = 0; shown = 0; after = 0; kept = 0
      next
    }
    /^[0-9]+% tests passed/ || /^The following tests FAILED:/ || /^Errors while running CTest/ { flush(); next }
    !failed || /^ *$/ { next }
    {
      tail[++kept] = $0
      if (kept > 400) { for (i = 1; i <= 6; i++) tail[i] = tail[kept - 6 + i]; kept = 6 }
      if ($0 ~ /: Failure$/ && messages < 4) { messages++; after = 6 }
      else if ($0 ~ /^terminate: /) { messages++; after = 30 }
      else if ($0 ~ /^\[  /) after = 0
      if (after > 0) { lines[++shown] = $0; after-- }
    }
    END {
      flush()
      if (tests > 6) print "test: and " (tests - 6) " more failed tests"
    }
  ' "$@"
}
