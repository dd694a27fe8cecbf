# Alarms and reminder status: the ringing alarm panel, the reminders section of the item editor with its statuses,
# phone line and trigger rows, the undelivered-alarms banner on today, and the place picker.

# Alarm data, with velmora stopped: the project entry moves to tomorrow and gets, in place of the reminder its
# phrase gave, an important reminder an hour before and an ordinary one at its start, an arrival and a car
# trigger; a phone has registered for alarms and reported nothing, so the important reminder has not reached it.
fill_alarms() {  # fill_alarms LANG
  local lang="$1" db now id tomorrow seen place
  [ -e "$work/$lang/alarms" ] && return 0
  fill_lists "$lang"
  use_home "$lang"
  db="$(database)"
  now="$(date -u '+%Y-%m-%d %H:%M:%S.000')"
  seen="$(date -u '+%Y-%m-%dT%H:%M:%S.000Z')"
  tomorrow="$(date -u -d '+1 day' '+%Y-%m-%d 09:00:00.000')"
  if [ "$lang" = en ]; then place=Office; else place=Офис; fi
  id="$(sqlite3 "$db" "SELECT id FROM item WHERE title LIKE '%роект%' OR title LIKE '%roject%' LIMIT 1")"
  sqlite3 "$db" <<SQL
UPDATE item SET start_at = '$tomorrow', tz = 'Europe/Berlin', date = NULL WHERE id = '$id';
UPDATE reminder SET deleted = 1, updated_at = '$now' WHERE item_id = '$id';
INSERT INTO reminder (id, item_id, offset_min, at, level, updated_at, deleted) VALUES
  ('00000000-0000-7000-8000-0000000000b1', '$id', -60, NULL, 'alarm', '$now', 0),
  ('00000000-0000-7000-8000-0000000000b2', '$id', 0, NULL, 'notify', '$now', 0);
INSERT INTO trigger_reminder (id, item_id, event, place_name, lat, lon, radius_m, updated_at, deleted) VALUES
  ('00000000-0000-7000-8000-0000000000c1', '$id', 'arrive', '$place', 55.7539, 37.6208, 150, '$now', 0),
  ('00000000-0000-7000-8000-0000000000c2', '$id', 'carplay_connect', '', NULL, NULL, NULL, '$now', 0);
INSERT INTO setting (key, value, updated_at, deleted) VALUES
  ('alarm_device.phone-1', '{"created":"$seen","last_seen":"$seen","name":"iPhone","platform":"ios"}', '$now', 0);
SQL
  touch "$work/$lang/alarms"
}

# The undelivered-alarms banner at the top of today.
shot_undelivered_banner() {
  local lang scheme
  for lang in ru en; do
    fill_alarms "$lang"
    allow_notifications "$lang"
    for scheme in light dark; do
      start_app "$lang" "$scheme"
      sleep 2
      shoot Velmora "undelivered-banner-$lang-$scheme"
      stop_app
    done
  done
}
all_shots+=(shot_undelivered_banner)

# The item sheet of the project entry: its reminders with this computer's status and the phone line, the
# trigger rows and the add menu.
shot_reminders_section() {
  local lang scheme id title
  for lang in ru en; do
    fill_alarms "$lang"
    for scheme in light dark; do
      start_app "$lang" "$scheme"
      sleep 2
      id="$(sqlite3 "$(database)" "SELECT id FROM item WHERE title LIKE '%роект%' OR title LIKE '%roject%' LIMIT 1")"
      "$velmora" open "tavlin://item/$id" >>"$work/fill.log" 2>&1
      if [ "$lang" = en ]; then title=Entry; else title=Запись; fi
      xdotool windowraise "$(wait_window "$title")"
      sleep 1
      # Down to the reminders: the wheel over the sheet's form.
      xdotool mousemove --window "$(wait_window "$title")" 240 300 click --repeat 5 5
      sleep 0.5
      shoot "$title" "reminders-section-$lang-$scheme"
      stop_app
    done
  done
}
all_shots+=(shot_reminders_section)

# The alarm panel: an important entry due 20 seconds after start rings while the session is in use.
shot_alarm_panel() {
  local lang scheme db now at title n=0
  for lang in ru en; do
    fill_alarms "$lang"
    for scheme in light dark; do
      n=$((n + 1))
      use_home "$lang"
      db="$(database)"
      now="$(date -u '+%Y-%m-%d %H:%M:%S.000')"
      at="$(date -u -d '+20 seconds' '+%Y-%m-%d %H:%M:%S.000')"
      if [ "$lang" = en ]; then title="Call with the team"; else title="Созвон с командой"; fi
      sqlite3 "$db" <<SQL
INSERT INTO item (id, kind, title, created_at, updated_at, start_at, tz) VALUES
  ('00000000-0000-7000-8000-0000000000d$n', 'reminder', '$title', '$now', '$now', '$at', 'Europe/Berlin');
INSERT INTO reminder (id, item_id, offset_min, at, level, updated_at, deleted) VALUES
  ('00000000-0000-7000-8000-0000000000e$n', '00000000-0000-7000-8000-0000000000d$n', 0, NULL, 'alarm', '$now', 0);
SQL
      start_app "$lang" "$scheme"
      if [ "$lang" = en ]; then title=Alarm; else title=Будильник; fi
      # The ring falls due about 20 s from now (wait_window alone gives up after 10 s).
      for _ in $(seq 4); do wait_window "$title" >/dev/null 2>&1 && break; done
      if [ "$lang" = en ]; then shoot Alarm "alarm-panel-$lang-$scheme"; else shoot Будильник "alarm-panel-$lang-$scheme"; fi
      stop_app  # the ring ended with the panel's "Стоп" first
      # The entry was only there to ring: gone, so that no later start rings it again or lists it among the
      # undelivered alarms.
      sqlite3 "$db" "UPDATE item SET deleted = 1, updated_at = '$now' WHERE id = '00000000-0000-7000-8000-0000000000d$n';
        UPDATE reminder SET deleted = 1, updated_at = '$now' WHERE id = '00000000-0000-7000-8000-0000000000e$n';"
    done
  done
}
all_shots+=(shot_alarm_panel)

# The place picker, from the reminders section's "Напомнить по месту…" (no geocoder configured: the search is off;
# the recent place "Офис" is offered and the map shows the default centre).
shot_place_picker() {
  local lang scheme id title sheet picker
  for lang in ru en; do
    fill_alarms "$lang"
    for scheme in light dark; do
      start_app "$lang" "$scheme"
      id="$(sqlite3 "$(database)" "SELECT id FROM item WHERE title LIKE '%роект%' OR title LIKE '%roject%' LIMIT 1")"
      "$velmora" open "tavlin://item/$id" >>"$work/fill.log" 2>&1
      if [ "$lang" = en ]; then title=Entry; picker="Remind at a place"; else title=Запись; picker="Напомнить по месту"; fi
      sheet="$(wait_window "$title")"
      xdotool windowraise "$sheet"
      sleep 1
      # To the end of the form (the wheel over it), where "Напомнить по месту…" stands a fixed way up from the
      # sheet's bottom whatever the rows above it.
      xdotool mousemove --window "$sheet" 240 300 click --repeat 30 5
      sleep 0.5
      # 451 above the bottom of the sheet (149 down in a sheet of 600).
      click 100 "$(( $(xdotool getwindowgeometry --shell "$sheet" | sed -n 's/^HEIGHT=//p') - 451 ))" "$title"
      xdotool windowraise "$(wait_window "$picker")"
      shoot "$picker" "place-picker-$lang-$scheme"
      stop_app
    done
  done
}
all_shots+=(shot_place_picker)

# The undelivered-alarms bar of the calendar: full width between the mode picker and the week.
shot_calendar_banner() {
  local lang scheme
  for lang in ru en; do
    fill_alarms "$lang"
    allow_notifications "$lang"
    for scheme in light dark; do
      start_app "$lang" "$scheme"
      sleep 2
      click 60 "${calendar_sidebar_y:-122}"
      sleep 1
      shoot Velmora "calendar-banner-$lang-$scheme"
      stop_app
    done
  done
}
all_shots+=(shot_calendar_banner)
