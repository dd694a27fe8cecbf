# Attachments in the item sheet: a voice note with its transcript, a strip of photos (one still on another device,
# with the line under the strip) and two file rows. The attachment rows and their files are put into the data folder
# directly, as a synchronised device would have them.
fill_attachments() {  # fill_attachments LANG
  local lang="$1" db folder item now pic name sha size
  [ -e "$work/$lang/attachments" ] && return 0
  fill_lists "$lang"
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
    espeak-ng -v en-us -w "$work/voice.wav" "Remind me to send the report draft to Anna" 2>/dev/null
    store_blob "$work/voice.wav"
    row 1 audio "$sha" audio/mp4 "$size" 3.4 "'remind me to send the report draft to anna'" voice-20260306-091500.m4a
  else
    espeak-ng -v ru -w "$work/voice.wav" "Напомни отправить Ане черновик отчёта" 2>/dev/null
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
  done
}
all_shots+=(shot_attachments)
