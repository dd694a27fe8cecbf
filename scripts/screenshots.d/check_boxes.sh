# The entry editor ("Сделано" is its check box) at an accessibility text size: a desktop font of 22 points, given
# the way a Plasma desktop gives it to every Qt program (its kdeglobals, read by Qt's own KDE theme). Shows the
# check box indicator at the text's size and its outline in the dark scheme.
shot_check_boxes() {
  local lang scheme id title
  for lang in ru en; do
    fill_lists "$lang"
    for scheme in light dark; do
      start_app_large "$lang" "$scheme"
      id="$(sqlite3 "$(database)" "SELECT id FROM item WHERE title LIKE '%роект%' OR title LIKE '%roject%' LIMIT 1")"
      "$velmora" open "tavlin://item/$id" >>"$work/fill.log" 2>&1
      if [ "$lang" = en ]; then title=Entry; else title=Запись; fi
      # At its own size, moved onto the screen if it opens past its right edge (no window manager keeps it there).
      local sheet X Y WIDTH HEIGHT SCREEN
      sheet="$(wait_window "$title")"
      eval "$(xdotool getwindowgeometry --shell "$sheet")"
      [ "$((X + WIDTH))" -gt 1400 ] && xdotool windowmove "$sheet" "$((1400 - WIDTH > 0 ? 1400 - WIDTH : 0))" "$Y"
      xdotool windowraise "$sheet"
      park_pointer
      shoot_painted "$title" "item-editor-large-$lang-$scheme"
      stop_app_large
    done
  done
}
all_shots+=(shot_check_boxes)
