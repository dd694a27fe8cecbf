# The car help that comes by itself after the first car trigger, with the desktop's text at 22 points
# (start_app_large): the new-entry sheet is made tall enough to show its trigger section, the car menu opened
# and "when the car connects" chosen, and the help's window shot as it opens.
car_help_large_x=150 car_help_large_y=537
shot_car_help_large() {
  local lang scheme title phrase help
  for lang in ru en; do
    for scheme in light dark; do
      use_home "$lang"  # the help comes only while its flag is unset
      sed -i '/^tavlin.carplay.setupShown=/d' "$XDG_CONFIG_HOME/velmora/defaults.conf" 2>/dev/null || true
      start_app_large "$lang" "$scheme"
      if [ "$lang" = en ]; then title="New entry"; phrase="Fill up the car"; else title="Новая запись"; phrase="Заправить машину"; fi
      open_sheet "$title"
      type_into "$title" "$phrase"
      xdotool windowsize "$(wait_window "$title")" 700 890
      sleep 1
      # Raised first: in the dark scheme the sheet can lie under the main window and the click would miss it.
      xdotool windowraise "$(wait_window "$title")"
      sleep 0.5
      click "$car_help_large_x" "$car_help_large_y" "$title"
      sleep 0.8
      xdotool key --clearmodifiers Down Return
      sleep 1.5
      shoot_sheet CarPlay "car-help-large-$lang-$scheme"
      stop_app_large
    done
  done
}
all_shots+=(shot_car_help_large)
