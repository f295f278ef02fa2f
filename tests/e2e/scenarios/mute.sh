# M writes the choice to the settings file each time; M while paused writes nothing.
source "$(dirname "$0")/../harness.sh"

# settings_say TEXT: the file holds exactly these bytes (printf escapes allowed).
settings_say() { cmp -s "$settings_file" <(printf "$1"); }
stamp() { stat -c '%s %y' "$settings_file"; }

launch
[ "$(stat -c %s "$settings_file")" -eq 13 ] || fail "the new settings file is not 13 bytes"

key m
wait_until 3 settings_say 'muted = true\n' || fail "M did not write \"muted = true\" and a line feed: $(od -c "$settings_file")"
key m
wait_until 3 settings_say 'muted = false\n' || fail "a second M did not write \"muted = false\" and a line feed: $(od -c "$settings_file")"
before=$(stamp)

# Paused, M does nothing. The Escape after it shows that it was handled.
sleep 1.1
key Escape
wait_until 3 eval '[ "$(count_of "$(shoot)" 150 205 330 275 255 255 255)" -gt 30 ]' || fail "Escape did not pause"
key m Escape
wait_until 3 eval '[ "$(count_of "$(shoot)" 150 205 330 275 255 255 255)" -eq 0 ]' || fail "Escape did not resume"
[ "$(stamp)" = "$before" ] || fail "M while paused wrote the settings file"
settings_say 'muted = false\n' || fail "M while paused changed the settings file"

close_and_expect_clean_exit
note "mute: ok"
