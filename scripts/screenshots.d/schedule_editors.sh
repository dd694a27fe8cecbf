# The schedule sections at an accessibility text size: the same entries and sheets as `shot_schedule_editors`,
# with a desktop font of 22 points. The font is given the way a Plasma desktop gives it to every Qt program (its
# kdeglobals, read by Qt's own KDE theme), so velmora takes it as the person's text size like any other.

# Starts velmora with the desktop font at $large_text_points (see start_app).
start_app_large() {  # start_app_large LANG SCHEME
  use_home "$1"
  printf '[General]\nfont=DejaVu Sans,%s,-1,5,50,0,0,0,0,0\n' "$large_text_points" >"$XDG_CONFIG_HOME/kdeglobals"
  QT_QPA_PLATFORMTHEME=kde KDE_SESSION_VERSION=5 start_app "$1" "$2"
}
large_text_points=22

# The widths and the place the window kept at this text size are forgotten with it: the next shot at the usual
# size starts from the usual layout, not from a sidebar grown for 22-point titles.
stop_app_large() {
  stop_app
  rm -f "$XDG_CONFIG_HOME/kdeglobals"
  sed -i '/^window\.main\./d' "$XDG_CONFIG_HOME/velmora/defaults.conf" 2>/dev/null || true
}

# The item editor, taller than it opens (the form is more than twice as long at this size) and 600 wide (the
# editor's own kind segments need more than the 480 it opens with), HEIGHT tall (default $large_editor_height),
# scrolled by `wheel` clicks (60 pixels each).
editor_large() {  # editor_large TITLE WHEEL [HEIGHT]
  local id
  id="$(wait_window "$1")"
  xdotool windowsize "$id" "$large_editor_width" "${3:-$large_editor_height}"
  # Raised first: without a window manager the main window can lie over the sheet and take the wheel.
  xdotool windowraise "$id"
  sleep 0.5
  # The wheel over the scroll bar: over the form it would turn a picker.
  [ "$2" -gt 0 ] && xdotool mousemove --window "$id" "$((large_editor_width - 6))" 400 click --repeat "$2" 5
  sleep 0.5
}
large_editor_height=860
large_editor_width=600

# Opens the entry titled TITLE (with "repeating": the repeating one of that title) in the editor titled SHEET once
# the entry is stored (the phrases added just before reach the running velmora a moment later) and no other editor
# is open, so the editor found is this entry's.
open_entry_large() {  # open_entry_large TITLE SHEET [repeating]
  local id="" _
  for _ in $(seq 100); do
    if [ "${3:-}" = repeating ]; then id="$(repeating_item_id "$1")"; else id="$(item_id "$1")"; fi
    [ -n "$id" ] && break
    sleep 0.1
  done
  [ -n "$id" ] || { echo "screenshots: no entry '$1'" >&2; return 1; }
  wait_tenths=1 wait_window "$2" >/dev/null 2>&1 && key_to "$2" Escape
  for _ in $(seq 50); do wait_tenths=1 wait_window "$2" >/dev/null 2>&1 || break; done
  "$velmora" open "velmora://item/$id" >>"$work/fill.log" 2>&1
  wait_window "$2" >/dev/null
  sleep 1
}

shot_schedule_editors_large() {
  local lang scheme entry meeting standup
  for lang in ru en; do
    for scheme in light dark; do
      app_time="$(schedule_time)" start_app_large "$lang" "$scheme"
      fill_schedule "$lang"
      if [ "$lang" = en ]; then entry=Entry; meeting="Team meeting"; standup=Standup
      else entry=Запись; meeting="Встреча команды"; standup=Планёрка; fi
      open_entry_large "$standup" "$entry" repeating
      editor_large "$entry" "$large_repeat_wheel"
      park_pointer
      shoot_painted "$entry" "schedule-repeat-large-$lang-$scheme"
      open_entry_large "$meeting" "$entry"
      editor_large "$entry" "$large_conflict_wheel" "$large_conflict_height"
      # The warning takes two lines where two entries are busy then: the sheet grows to the gap after its footnote.
      local footnote x y w h
      if [ "$lang" = en ]; then footnote="You can leave it as it is: the tasks will sit side by side."
      else footnote="Можно оставить и так — задачи встанут рядом."; fi
      read -r x y w h <<<"$(widget_rect "$footnote" "$entry")"
      [ "$((y + h + 8))" -gt "$large_conflict_height" ] &&
        xdotool windowsize "$(wait_window "$entry")" "$large_editor_width" "$((y + h + 8))" && sleep 0.5
      park_pointer
      shoot_painted "$entry" "schedule-conflict-large-$lang-$scheme"
      local sheet=Перенести
      [ "$lang" = en ] && sheet=Reschedule
      open_reschedule_large "$entry" "$sheet"
      # At its own size, once its suggestions have come (it grows to them and stays on the screen).
      local choose=Выбрать
      [ "$lang" = en ] && choose=Choose
      widget_rect "$choose" "$sheet" >/dev/null
      sleep 0.5
      shoot_painted "$sheet" "reschedule-large-$lang-$scheme"
      stop_app_large
    done
  done
}
# The editor's reschedule button, at the bottom of its form, opens the reschedule sheet: pressed by its text
# through the probe (where it stands depends on the language and the text size).
open_reschedule_large() {  # open_reschedule_large ENTRY SHEET
  local button="Не могу сейчас, перенести…"
  [ "$2" = Reschedule ] && button="Can’t do it now, reschedule…"
  for _ in $(seq 50); do
    [ "$(probe press "string:$button" 2>/dev/null || true)" = "boolean true" ] && break
    sleep 0.1
  done
  wait_window "$2" >/dev/null && return 0
  echo "screenshots: the reschedule sheet did not open" >&2
  return 1
}

large_repeat_wheel=5
# The conflict picture: the form from the kind segments (three clicks put the view's top edge in the gap between the
# kind's label and its segments; one put it through the title field) down to the warning's footnote, the sheet's
# bottom edge in the gap before the reminders' header.
large_conflict_wheel=3
large_conflict_height=696

all_shots+=(shot_schedule_editors_large)
