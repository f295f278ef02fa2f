#!/usr/bin/env bash
# Checks that includes between the source folders follow the one-way arrows
#
#   app -> controls and render -> game -> sound -> framework
#   app and controls -> settings -> framework
#   every folder -> framework
#
# A folder may include from itself and from every folder its arrows lead to, directly or
# through others. SDL belongs to the framework alone: no other folder includes an SDL header,
# nor a framework header that includes one (those are the framework's own inside).
set -euo pipefail
src="$1/src"

# The arrows as written above, one "from:to" each.
arrows="app:controls app:render controls:game render:game game:sound sound:framework
        app:settings controls:settings settings:framework"
folders="framework sound settings game controls render app"
for folder in $folders; do
  [ "$folder" = framework ] || arrows+=" $folder:framework"
done

# Where each folder's arrows lead, directly or not.
declare -A reach
reachable() {
  local from=$1 seen=" $1 " queue=$1 next arrow
  while [ -n "$queue" ]; do
    next=""
    for arrow in $arrows; do
      for f in $queue; do
        if [ "${arrow%%:*}" = "$f" ] && [[ "$seen" != *" ${arrow#*:} "* ]]; then
          seen+="${arrow#*:} "
          next+=" ${arrow#*:}"
        fi
      done
    done
    queue=$next
  done
  reach[$from]=$seen
}
for folder in $folders; do
  reachable "$folder"
done

# The framework headers that include SDL, directly or through another such header.
sdl_inside=" "
changed=1
while [ "$changed" = 1 ]; do
  changed=0
  for header in "$src"/framework/*.h; do
    name="framework/${header##*/}"
    [[ "$sdl_inside" == *" $name "* ]] && continue
    pattern='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](SDL2/)?SDL'
    for inside in $sdl_inside; do
      pattern+="|^[[:space:]]*#[[:space:]]*include[[:space:]]*\"$inside\""
    done
    if grep -q -E "$pattern" "$header"; then
      sdl_inside+="$name "
      changed=1
    fi
  done
done

status=0
# Every include of the source tree in one pass: file, line, what it includes.
while IFS= read -r line; do
  file=${line%%:*}
  rest=${line#*:}
  number=${rest%%:*}
  included=${rest#*:}
  included=${included#*include}
  included=${included//[[:space:]<>\"]/}
  where=${file#"$src/"}
  folder=${where%%/*}
  if [[ " $folders " != *" $folder "* ]]; then
    echo "$where: src/$folder is a folder the arrows do not name"
    status=1
    continue
  fi
  target=${included%%/*}
  if [ "$folder" != framework ]; then
    if [[ "$included" =~ ^(SDL2/)?SDL ]]; then
      echo "$where:$number: only the framework includes SDL ($included)"
      status=1
    elif [[ "$sdl_inside" == *" $included "* ]]; then
      echo "$where:$number: $included is the framework's own inside (it includes SDL)"
      status=1
    fi
  fi
  if [[ "$included" == */* && " $folders " == *" $target "* && "${reach[$folder]}" != *" $target "* ]]; then
    echo "$where:$number: $folder may not include from $target"
    status=1
  fi
done < <(grep -H -n -E '^[[:space:]]*#[[:space:]]*include' "$src"/*/*.h "$src"/*/*.cpp)
exit $status
