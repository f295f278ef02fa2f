# Where the settings file goes: under XDG_CONFIG_HOME when it is an absolute path, otherwise
# under .config in the home folder; a relative XDG_CONFIG_HOME is ignored, and nothing lands
# in the working folder.
source "$(dirname "$0")/../harness.sh"

start_display
mkdir -p "$work/cwd"
cd "$work/cwd"

for setting in unset relative empty; do
    rm -rf "$HOME/.config" "$work/cwd/relative"
    case $setting in
    unset) unset XDG_CONFIG_HOME ;;
    relative) export XDG_CONFIG_HOME=relative/config ;;
    empty) export XDG_CONFIG_HOME= ;;
    esac
    settings_file="$HOME/.config/Dunvorax/config.toml"
    start_game
    wait_for_first_frame
    cmp -s "$settings_file" <(printf 'muted = false') \
        || fail "with XDG_CONFIG_HOME $setting, no default settings file under the home folder's .config"
    [ -z "$(ls -A "$work/cwd")" ] || fail "with XDG_CONFIG_HOME $setting, something was made in the working folder"
    close_and_expect_clean_exit
done
note "settings location: ok"
