#!/usr/bin/env bash
# Checks that the game binary carries none of the framework's test hooks: no voice log, no
# clip hashes, no decoded-sample copies, no injected events. The same names are looked for
# in the test-only library first, so that a renamed hook cannot make the check pass unseen.
#
#   check_no_test_hooks.sh <kolvex binary> <test-only framework library>
set -euo pipefail
game="$1"
hooks="$2"

# One pattern per hook, as nm -C prints its symbols.
patterns=(
  'fw::VoiceInfo'
  'fw::started_voices'
  'fw::active_voices'
  'fw::clear_voice_history'
  'fw::clip_hash'
  'fw::decoded_samples'
  'VoiceLog'
  'fw::testing::'
)

status=0
hook_symbols=$(nm -C "$hooks")
game_symbols=$(nm -C "$game")
for pattern in "${patterns[@]}"; do
  if ! grep -qF -- "$pattern" <<<"$hook_symbols"; then
    echo "the test-only library has no symbol matching '$pattern': update this check"
    status=1
  fi
  if grep -F -- "$pattern" <<<"$game_symbols"; then
    echo "the game binary carries the test hook '$pattern'"
    status=1
  fi
done
exit $status
