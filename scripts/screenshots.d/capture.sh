# The new-entry sheet, opened through `velmora new` and typed into as a person would: a phrase with a day, a time,
# a duration and an alarm (the highlighted line, the chips wrapping), and a phrase without a day (the inbox footer).

# Closes what start-up may have put over the main window (a window titled only "Velmora" besides the main one).
close_startup_dialogs() {
  local id main
  main="$(main_window)"
  for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    [ "$id" = "$main" ] && continue
    [ "$(xdotool getwindowname "$id" 2>/dev/null || true)" = Velmora ] || continue
    xdotool windowfocus --sync "$id" key Escape 2>/dev/null || true
  done
  sleep 0.3
}

# Asks the running instance for the sheet (typing, or voice: a voice-mode sheet starts recording as it shows);
# a dialog start-up put up first is closed, after which the request, which waits for a free and active main
# window, is shown.
open_sheet() {  # open_sheet TITLE [text|voice]
  local id
  sleep 1
  close_startup_dialogs
  xdotool windowfocus --sync "$(main_window)"
  "$velmora" new --mode "${2:-text}" >>"$work/fill.log" 2>&1
  for _ in 1 2 3; do
    for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
      case "$(xdotool getwindowname "$id" 2>/dev/null || true)" in "$1"*) return 0 ;; esac
    done
    sleep 1
    close_startup_dialogs
    xdotool windowfocus --sync "$(main_window)"
  done
}

type_into() {  # type_into TITLE TEXT: the text typed into the sheet's phrase field
  xdotool windowfocus --sync "$(wait_window "$1")"
  type_text phraseField "$2"
}

# The sheet as it shows on the screen (a grab of its own window can come out unpainted in the dark scheme).
shoot_sheet() {  # shoot_sheet TITLE NAME
  local id geometry last="" steady=0 qt until=$((SECONDS + 15))
  id="$(wait_window "$1")"
  xdotool windowraise "$id"
  wait_loaded "$1"
  sleep 0.5
  # At its settled size: the same on the screen for a second, as large as velmora has made it and no smaller than
  # its layout needs (a sheet whose content just grew is resized a moment later; taken before, it is cut).
  while [ "$SECONDS" -lt "$until" ]; do
    geometry="$(xdotool getwindowgeometry --shell "$id" | grep -E '^(X|Y|WIDTH|HEIGHT)=' | tr '\n' ' ')"
    eval "$geometry"
    qt="$(probe_timeout_ms=5000 probe windows 2>/dev/null | jq -r --arg t "$1" --argjson w "$WIDTH" --argjson h "$HEIGHT" '
      [.windows[] | select(.windowTitle == $t or .windowTitle == $t + " — Velmora")
        | select(.geometry[2] == $w and .geometry[3] == $h and .minimumSize[0] <= $w and .minimumSize[1] <= $h)]
      | length' || true)"
    if [ -n "$qt" ] && [ "$qt" != 0 ] && [ "$geometry" = "$last" ]; then steady=$((steady + 1)); else steady=0; fi
    last="$geometry"
    [ "$steady" -ge 5 ] && break
    sleep 0.2
  done
  [ "$steady" -ge 5 ] || { echo "screenshots: the window '$1' did not settle at its size ($geometry)" >&2; return 1; }
  shoot_area "$X" "$Y" "$WIDTH" "$HEIGHT" "$2"
}

# The new-entry sheet with a phrase typed in, in both languages and schemes: capture_sheets START STOP NAME, where
# START and STOP are the start_app / stop_app pair to use and NAME the pictures' prefix.
capture_sheets() {
  local start="$1" stop="$2" name="$3" lang scheme title phrase
  for lang in ru en; do
    for scheme in light dark; do
      "$start" "$lang" "$scheme"
      if [ "$lang" = en ]; then
        title="New entry"
        phrase="Meeting with the architect about the house tomorrow at 10 for 30 minutes with alarm"
      else
        title="Новая запись"
        phrase="Встреча с архитектором по проекту дома завтра в 10 на 30 минут с будильником"
      fi
      open_sheet "$title"
      type_into "$title" "$phrase"
      shoot_sheet "$title" "$name-$lang-$scheme"
      "$stop"
    done
  done
}

shot_capture_sheet() { capture_sheets start_app stop_app capture-sheet; }

# The new-entry sheet with the desktop's text at 22 points (start_app_large): as wide as its form, the kind names
# whole and its symbols at the text's size.
shot_capture_sheet_large() { capture_sheets start_app_large stop_app_large capture-sheet-large; }

shot_capture_inbox() {
  local lang title phrase
  for lang in ru en; do
    start_app "$lang" light
    if [ "$lang" = en ]; then title="New entry"; phrase="Buy milk and bread"; else title="Новая запись"; phrase="Купить молоко и хлеб"; fi
    open_sheet "$title"
    type_into "$title" "$phrase"
    shoot_sheet "$title" "capture-inbox-$lang"
    stop_app
  done
}

# The car menu of the trigger section ("Напомнить в машине…", at CAR_X,CAR_Y in the sheet), opened with a click
# and chosen from with the keyboard: first "when the car connects"; the car help that comes by itself after the
# first car trigger is closed with its "Done"; then "when the car disconnects" from the menu, one row lower.
CAR_X=100 CAR_Y=322 ROW=33
# The help comes only while its flag is unset (the first run of a language's home).
close_car_help() {
  local id name
  for id in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
    name="$(xdotool getwindowname "$id" 2>/dev/null || true)"
    case "$name" in CarPlay|"CarPlay — Velmora")
      xdotool windowfocus --sync "$id" key --clearmodifiers Return; sleep 0.5 ;;
    esac
  done
}
add_car_triggers() {  # add_car_triggers TITLE
  # Raised first: in the dark scheme the sheet can lie under the main window and the click would miss it.
  xdotool windowraise "$(wait_window "$1")"
  sleep 0.5
  click "$CAR_X" "$CAR_Y" "$1"
  sleep 0.5
  xdotool key --clearmodifiers Down Return
  sleep 1
  close_car_help
  xdotool windowraise "$(wait_window "$1")"
  sleep 0.5
  click "$CAR_X" "$((CAR_Y + ROW))" "$1"
  sleep 0.5
  xdotool key --clearmodifiers Down Down Return
  sleep 1
  # The new row pushed the button down from under the pointer, and it keeps its hover panel until the pointer
  # passes over it and leaves again (leaving the window alone does not clear it): over its new place, then away.
  xdotool mousemove --window "$(wait_window "$1")" "$CAR_X" "$((CAR_Y + 2 * ROW))"
  sleep 0.3
  xdotool mousemove --window "$(wait_window "$1")" 240 580
  sleep 0.5
}

shot_capture_triggers() {
  local lang scheme title phrase
  for lang in ru en; do
    for scheme in light dark; do
      start_app "$lang" "$scheme"
      if [ "$lang" = en ]; then title="New entry"; phrase="Fill up the car"; else title="Новая запись"; phrase="Заправить машину"; fi
      open_sheet "$title"
      type_into "$title" "$phrase"
      add_car_triggers "$title"
      shoot_sheet "$title" "capture-triggers-$lang-$scheme"
      stop_app
    done
  done
}

all_shots+=(shot_capture_sheet shot_capture_sheet_large shot_capture_inbox shot_capture_triggers)
