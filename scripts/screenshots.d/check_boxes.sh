# The entry editor ("Сделано" is its check box) at an accessibility text size: a desktop font of 22 points, given
# the way a Plasma desktop gives it to every Qt program (its kdeglobals, read by Qt's own KDE theme). Shows the
# check box indicator at the text's size and its outline in the dark scheme.
shot_check_boxes() {
  local lang scheme id title
  for lang in ru en; do
    fill_lists "$lang"
    for scheme in light dark; do
      use_home "$lang"
      printf '[General]\nfont=DejaVu Sans,22,-1,5,50,0,0,0,0,0\n' >"$XDG_CONFIG_HOME/kdeglobals"
      QT_QPA_PLATFORMTHEME=kde KDE_SESSION_VERSION=5 start_app "$lang" "$scheme"
      id="$(sqlite3 "$(database)" "SELECT id FROM item WHERE title LIKE '%роект%' OR title LIKE '%roject%' LIMIT 1")"
      "$velmora" open "tavlin://item/$id" >>"$work/fill.log" 2>&1
      if [ "$lang" = en ]; then title=Entry; else title=Запись; fi
      xdotool windowraise "$(wait_window "$title")"
      shoot_painted "$title" "item-editor-large-$lang-$scheme"
      stop_app
      rm -f "$XDG_CONFIG_HOME/kdeglobals"
    done
  done
}
all_shots+=(shot_check_boxes)
