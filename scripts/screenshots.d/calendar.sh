# The calendar: a busy week (blocks side by side, an overflow chip, a hatched day off, free gaps, the now line),
# the day-off sheet reached from a day's menu, the day timeline and the month.

# velmora at 11:20 today (faketime), so that the week opens on the working hours with the now line in view.
calendar_start() {  # calendar_start LANG SCHEME
  local lang="$1" scheme="$2"
  allow_notifications "$lang"
  if [ "$scheme" = dark ]; then export GTK_THEME=Adwaita:dark; else export GTK_THEME=Adwaita:light; fi
  FAKETIME="@$(date +%F) 11:20:00" LD_PRELOAD="$(faketime_library)" "$velmora" >>"$work/velmora-$lang.log" 2>&1 &
  app_pid=$!
  main_window >/dev/null
  if [ ! -e "$work/$lang/filled" ]; then fill "$lang"; touch "$work/$lang/filled"; fi
  if [ ! -e "$work/$lang/calendar-filled" ]; then calendar_fill "$lang"; touch "$work/$lang/calendar-filled"; fi
  sleep 1
}

# Timed tasks of this week (the shots assume the week starts on the day they are taken or later in it).
calendar_fill() {  # calendar_fill LANG
  local phrase
  local -a phrases
  if [ "$1" = en ]; then
    phrases=("Team sync today at 10 for 1 hour" "Call with the designers today at 10:30 for 1 hour"
             "Code review tomorrow at 11 for 2 hours" "Lunch with Lena tomorrow at 11:30 for 1 hour"
             "Supplier call tomorrow at 12 for 1 hour" "Gym on Wednesday at 18 for 2 hours"
             "Prepare the slides on Thursday at 14 for 3 hours" "Spring cleaning on Saturday at 11 for 2 hours")
  else
    phrases=("Планёрка сегодня в 10 на 1 час" "Созвон с дизайнерами сегодня в 10:30 на 1 час"
             "Ревью кода завтра в 11 на 2 часа" "Обед с Леной завтра в 11:30 на 1 час"
             "Звонок поставщику завтра в 12 на 1 час" "Спортзал в среду в 18 на 2 часа"
             "Подготовить презентацию в четверг в 14 на 3 часа" "Генеральная уборка в субботу в 11 на 2 часа")
  fi
  for phrase in "${phrases[@]}"; do "$velmora" add "$phrase" >>"$work/fill.log" 2>&1; done
}

# Saturday of this week as the day-off sheet titles it.
calendar_saturday_title() {  # calendar_saturday_title LANG
  local day month
  day="$(date -d saturday +%-d)"
  month="$(date -d saturday +%-m)"
  if [ "$1" = en ]; then
    local -a months=(January February March April May June July August September October November December)
    echo "Saturday, ${months[$((month - 1))]} $day"
  else
    local -a months=(января февраля марта апреля мая июня июля августа сентября октября ноября декабря)
    echo "суббота, $day ${months[$((month - 1))]}"
  fi
}

shot_calendar() {
  local lang scheme
  for lang in ${CALENDAR_LANGS:-ru en}; do
    for scheme in light dark; do
      calendar_start "$lang" "$scheme"
      click 60 "$calendar_sidebar_y"
      sleep 1
      if [ ! -e "$work/$lang/saturday-off" ]; then
        # Saturday's menu from its head: "Сделать выходным" opens the day-off sheet.
        # Saturday closes the week where Sunday starts it (English), and comes before Sunday in Russian.
        local x="$calendar_saturday_x"
        [ "$lang" = en ] && x=$((x + 100))
        xdotool mousemove --window "$(main_window)" "$x" "$calendar_head_y" click 3
        sleep 0.5
        xdotool mousemove_relative 30 12 click 1
        shoot "$(calendar_saturday_title "$lang")" "day-off-sheet-$lang"
        click 240 "$calendar_dayoff_confirm_y" "$(calendar_saturday_title "$lang")"
        touch "$work/$lang/saturday-off"
        sleep 1
      fi
      shoot Velmora "calendar-week-$lang-$scheme"
      key ctrl+1
      sleep 1
      shoot Velmora "calendar-day-$lang-$scheme"
      key ctrl+3
      sleep 1
      shoot Velmora "calendar-month-$lang-$scheme"
      key ctrl+2
      sleep 1
      # Thursday's long block chosen: the inspector opens beside the week, whose blocks keep their titles.
      if [ "$lang" = en ]; then click 850 450; else click 722 450; fi
      sleep 1
      park_pointer
      shoot Velmora "calendar-week-inspector-$lang-$scheme"
      stop_app
    done
  done
}
calendar_sidebar_y=122
calendar_saturday_x=975
calendar_head_y=160
calendar_dayoff_confirm_y=137

all_shots+=(shot_calendar)
