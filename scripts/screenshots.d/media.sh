# Attachments in the item sheet: a voice note with its transcript, a strip of photos (one still on another device,
# with the line under the strip) and two file rows. The attachment rows and their files are put into the data folder
# directly, as a synchronised device would have them.
fill_attachments() {  # fill_attachments LANG
  local lang="$1" db folder item now pic name sha size
  [ -e "$work/$lang/attachments" ] && return 0
  fill_lists "$lang"
  use_home "$lang"  # fill_lists leaves the home as it was when the lists are there already
  db="$(database)"
  folder="$(dirname "$db")/attachments"
  mkdir -p "$folder"
  item="$(sqlite3 "$db" "SELECT id FROM item WHERE title LIKE '%роект%' OR title LIKE '%roject%' LIMIT 1")"
  now="$(date -u '+%Y-%m-%d %H:%M:%S.000')"
  store_blob() {  # store_blob FILE -> "sha size"
    sha="$(sha256sum "$1" | cut -d' ' -f1)"
    size="$(stat -c %s "$1")"
    cp "$1" "$folder/$sha"
  }
  row() {  # row N KIND SHA MIME SIZE DURATION TRANSCRIPT FILENAME
    sqlite3 "$db" "INSERT INTO attachment (id, item_id, kind, sha256, mime, size, duration_s, transcript, filename,
      updated_at, deleted) VALUES ('00000000-0000-7000-8000-00000000b00$1', '$item', '$2', '$3', '$4', $5, $6, $7,
      '$8', '$now', 0)"
  }
  if [ "$lang" = en ]; then
    speak "$work/voice.wav" "Remind me to send the report draft to Anna" -v en-us
    store_blob "$work/voice.wav"
    row 1 audio "$sha" audio/mp4 "$size" 3.4 "'remind me to send the report draft to anna'" voice-20260306-091500.m4a
  else
    speak "$work/voice.wav" "Напомни отправить Ане черновик отчёта" -v ru
    store_blob "$work/voice.wav"
    row 1 audio "$sha" audio/mp4 "$size" 3.4 "'Напомни отправить Ане черновик отчёта'" voice-20260306-091500.m4a
  fi
  local n=2
  for pic in "plasma:#6a8caf-#f0d9a8" "gradient:#2f5bd3-#9fe3c4"; do
    convert -size 1200x900 "$pic" "$work/photo$n.png"
    store_blob "$work/photo$n.png"
    row "$n" photo "$sha" image/png "$size" NULL NULL "photo-2026030$n-101500.png"
    n=$((n + 1))
  done
  # A photo uploaded by another device that this one has not fetched.
  row 4 photo "$(printf 'a%.0s' $(seq 64))" image/jpeg 2400000 NULL NULL photo-20260305-183000.jpg
  printf '%%PDF-1.4\n%% a small document\n' >"$work/plan.pdf"
  head -c 1300000 /dev/urandom >>"$work/plan.pdf"
  store_blob "$work/plan.pdf"
  if [ "$lang" = en ]; then name="Quarterly report — draft for the board meeting, revised after the call.pdf"
  else name="Квартальный отчёт — черновик к заседанию совета, исправленный после созвона.pdf"; fi
  row 5 file "$sha" application/pdf "$size" NULL NULL "$name"
  printf 'a,b\n1,2\n' >"$work/budget.csv"
  store_blob "$work/budget.csv"
  row 6 file "$sha" text/csv "$size" NULL NULL budget.csv
  touch "$work/$lang/attachments"
}

shot_attachments() {
  local lang scheme id title
  for lang in ru en; do
    fill_attachments "$lang"
    for scheme in light dark; do
      start_app "$lang" "$scheme"
      id="$(sqlite3 "$(database)" "SELECT id FROM item WHERE title LIKE '%роект%' OR title LIKE '%roject%' LIMIT 1")"
      "$velmora" open "tavlin://item/$id" >>"$work/fill.log" 2>&1
      if [ "$lang" = en ]; then title=Entry; else title=Запись; fi
      xdotool windowraise "$(wait_window "$title")"
      sleep 1  # thumbnails decode and the missing photo's fetch ends
      shoot "$title" "attachments-$lang-$scheme"
      stop_app
    done
    # The shots after this one show the entry as the fill left it, without these files.
    sqlite3 "$(database)" "DELETE FROM attachment WHERE id LIKE '00000000-0000-7000-8000-00000000b00_'"
    rm -f "$work/$lang/attachments"
  done
}
all_shots+=(shot_attachments)
shot_tools[shot_attachments]="espeak-ng"

# --- the recording bar ------------------------------------------------------------------------------------------
# A sound server of the shots' own: PulseAudio in the run's temporary folder, reached by velmora only through the
# PULSE_SERVER given to it (nothing of the person's own sound session is used). A null sink "speaker" plays
# espeak-ng's speech (`media_say`); its monitor, remapped as the source "mic", is the default microphone, silent
# between phrases; a null sink "out" takes what is played. Ended by their process ids when the shots are done (or
# the run ends).
media_pulse_pid=""
media_feed_pid=""
media_speech=""
media_pulse_start() {  # media_pulse_start LANG
  local dir="$work/pulse-$1"
  mkdir -p "$dir/home"
  cat >"$dir/server.pa" <<PA
load-module module-native-protocol-unix socket=$dir/native auth-anonymous=1
load-module module-null-sink sink_name=speaker
load-module module-remap-source master=speaker.monitor source_name=mic
load-module module-null-sink sink_name=out
set-default-source mic
set-default-sink out
PA
  trap 'media_pulse_stop; cleanup' EXIT
  env -u DBUS_SESSION_BUS_ADDRESS HOME="$dir/home" PULSE_RUNTIME_PATH="$dir/runtime" PULSE_STATE_PATH="$dir/state" \
    pulseaudio -n -F "$dir/server.pa" --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
    --log-target=file:"$dir/pulse.log" >/dev/null 2>&1 &
  media_pulse_pid=$!
  export PULSE_SERVER="unix:$dir/native"
  for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl info >/dev/null 2>&1 || { echo "screenshots: the private sound server did not start" >&2; return 1; }
  media_speech="$dir/speech.wav"
  if [ "$1" = en ]; then
    speak "$media_speech" "go to the doctor on friday" -v en-us+f2 -s 130
  else
    speak "$media_speech" "встреча с анной в понедельник в десять" -v ru -s 130
  fi
}

# The phrase spoken into the microphone, in the background; `media_said` waits until it has been.
media_say() {
  paplay -d speaker "$media_speech" >/dev/null 2>&1 &
  media_feed_pid=$!
}
media_said() {
  [ -n "$media_feed_pid" ] && wait "$media_feed_pid" 2>/dev/null || true
  media_feed_pid=""
}

media_pulse_stop() {
  [ -n "$media_feed_pid" ] && kill "$media_feed_pid" 2>/dev/null || true
  [ -n "$media_pulse_pid" ] && kill "$media_pulse_pid" 2>/dev/null || true
  [ -n "$media_pulse_pid" ] && wait "$media_pulse_pid" 2>/dev/null || true
  [ -n "$media_feed_pid" ] && wait "$media_feed_pid" 2>/dev/null || true
  media_feed_pid=""
  media_pulse_pid=""
  unset PULSE_SERVER
  trap cleanup EXIT
}

# Sheet coordinates (480 × 600 sheet): the record button at the end of the action row, "Готово" of the bar.
record_button_x=437
record_button_y=93
recording_done_x=412
recording_done_y=90

# Whether the level bar of the recording row in the picture NAME shows sound (some of its track in the alarm
# colour): a shot taken in a pause of the speech shows an empty track.
recording_level_shown() {  # recording_level_shown NAME
  [ "$(convert "$out/$1.png" -crop 188x6+89+87 +repage -fx '(r>0.75&&g<0.65&&b<0.4)?1:0' -format '%[fx:mean>0.05]' info:)" = 1 ]
}

# The voice-mode sheet recording a phrase: the red dot and the time, the level of the speech, "Отменить" and
# "Готово"; in light, "Готово" then chosen once the phrase is said: the note with its transcript joined to the
# phrase (English), or kept without a transcript (Russian: no model for it on this system).
shot_recording_bar() {
  local lang scheme title attempt
  for lang in ru en; do
    media_pulse_start "$lang"
    for scheme in light dark; do
      start_app "$lang" "$scheme"
      if [ "$lang" = en ]; then title="New entry"; else title="Новая запись"; fi
      open_sheet "$title" voice
      wait_window "$title" >/dev/null
      # Spoken once the sheet shows the recording (its bar with the red dot), as a person speaks.
      widget_rect recordingBar "$title" >/dev/null
      # The phrase is spoken once (the draft's transcript holds it once): a shot taken in a pause of the speech
      # is taken again while the speech goes on.
      media_say
      sleep 0.6  # the time runs on and the level follows the speech (the shot itself waits another second)
      for attempt in 1 2 3; do
        shoot_sheet "$title" "recording-bar-$lang-$scheme"
        recording_level_shown "recording-bar-$lang-$scheme" && break
        kill -0 "$media_feed_pid" 2>/dev/null || break
      done
      media_said
      if [ "$scheme" = light ]; then
        sleep 0.5
        click "$recording_done_x" "$recording_done_y" "$title"
        sleep 4  # stopped, stored and transcribed
        shoot_sheet "$title" "voice-note-draft-$lang"
      fi
      stop_app
    done
    media_pulse_stop
  done
}

# The record button held down in a text-mode sheet: the hint to drag left, then, 100 points to the left, the
# hint to let go (letting go there throws the recording away).
shot_recording_held() {
  local lang title id
  for lang in ru en; do
    media_pulse_start "$lang"
    start_app "$lang" light
    if [ "$lang" = en ]; then title="New entry"; else title="Новая запись"; fi
    open_sheet "$title"
    id="$(wait_window "$title")"
    # Raised first: without a window manager the main window can lie over the sheet and take the press.
    xdotool windowraise "$id"
    sleep 0.5
    xdotool mousemove --window "$id" "$record_button_x" "$record_button_y" mousedown 1
    media_say
    sleep 1.4
    shoot_sheet "$title" "recording-held-$lang"
    xdotool mousemove --window "$id" "$((record_button_x - 50))" "$record_button_y"
    sleep 0.2
    xdotool mousemove --window "$id" "$((record_button_x - 100))" "$record_button_y"
    sleep 0.5
    shoot_sheet "$title" "recording-held-cancel-$lang"
    xdotool mouseup 1
    media_said
    stop_app
    media_pulse_stop
  done
}
all_shots+=(shot_recording_bar shot_recording_held)
shot_tools[shot_recording_bar]="pulseaudio pactl paplay espeak-ng"
shot_tools[shot_recording_held]="pulseaudio pactl paplay espeak-ng"
