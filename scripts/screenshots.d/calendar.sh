# The calendar: a busy week (blocks side by side, an overflow chip, a hatched day off, free gaps, the now line),
# the day-off sheet reached from a day's menu, the day timeline and the month.

# The Monday of this week: the calendar's velmora runs on it, so that the week's entries (today, tomorrow,
# Wednesday, Thursday, Saturday) fall into the week shown, whatever day the shots are taken on.
calendar_monday() { date -d "$(date +%F) -$(($(date +%u) - 1)) days" +%F; }

# velmora at 11:20 on this week's Monday (faketime; the phrases added to it are read on that day), so that the
# week opens on the working hours with the now line in view.
calendar_start() {  # calendar_start LANG SCHEME
  local lang="$1" scheme="$2"
  allow_notifications "$lang"
  if [ "$scheme" = dark ]; then export GTK_THEME=Adwaita:dark; else export GTK_THEME=Adwaita:light; fi
  env "${probe_env[@]}" FAKETIME="@$(calendar_monday) 11:20:00" LD_PRELOAD="$(faketime_library)" "$velmora" \
    >>"$work/velmora-$lang.log" 2>&1 &
  app_pid=$!
  main_window >/dev/null
  wait_probe
  if [ ! -e "$work/$lang/filled" ]; then fill "$lang"; touch "$work/$lang/filled"; fi
  if [ ! -e "$work/$lang/calendar-filled" ]; then calendar_fill "$lang"; touch "$work/$lang/calendar-filled"; fi
  sleep 1
}

# Timed tasks of this week, from its Monday on.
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

# A day of this week (a date, such as "$(calendar_monday) +5 days" for its Saturday) as its head in the week names
# it and the day-off sheet titles it.
calendar_day_title() {  # calendar_day_title LANG DAY
  local day month weekday
  day="$(date -d "$2" +%-d)"
  month="$(date -d "$2" +%-m)"
  weekday="$(date -d "$2" +%u)"
  if [ "$1" = en ]; then
    local -a months=(January February March April May June July August September October November December)
    local -a weekdays=(Monday Tuesday Wednesday Thursday Friday Saturday Sunday)
    echo "${weekdays[$((weekday - 1))]}, ${months[$((month - 1))]} $day"
  else
    local -a months=(января февраля марта апреля мая июня июля августа сентября октября ноября декабря)
    local -a weekdays=(понедельник вторник среда четверг пятница суббота воскресенье)
    echo "${weekdays[$((weekday - 1))]}, $day ${months[$((month - 1))]}"
  fi
}
calendar_saturday_title() { calendar_day_title "$1" "$(calendar_monday) +5 days"; }

shot_calendar() {
  local lang scheme
  for lang in ${CALENDAR_LANGS:-ru en}; do
    for scheme in light dark; do
      calendar_start "$lang" "$scheme"
      click 60 "$calendar_sidebar_y"
      sleep 1
      if [ ! -e "$work/$lang/saturday-off" ]; then
        # Saturday's menu from its head (found by its name: bars above the week, such as the undelivered-alarms
        # one, move it down): "Сделать выходным" opens the day-off sheet.
        click_on "$(calendar_saturday_title "$lang")" Velmora 3
        sleep 0.2
        xdotool mousemove_relative 30 12 click 1
        local sheet
        sheet="$(calendar_saturday_title "$lang")"
        shoot "$sheet" "day-off-sheet-$lang"
        # Its button under the day's entries (lower the more entries the day has) makes the day off and closes it.
        click_on dayOffApply "$sheet"
        for _ in $(seq 50); do wait_tenths=1 wait_window "$sheet" >/dev/null 2>&1 || break; sleep 0.1; done
        if wait_tenths=1 wait_window "$sheet" >/dev/null 2>&1; then
          echo "screenshots: the day-off sheet did not close" >&2
          return 1
        fi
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
      # Thursday's long block chosen (found by its title, wherever bars above the week put it): the inspector opens
      # beside the week, whose blocks keep their titles.
      if [ "$lang" = en ]; then press_part "Prepare the slides"; else press_part "Подготовить презентацию"; fi
      sleep 1
      park_pointer
      shoot Velmora "calendar-week-inspector-$lang-$scheme"
      stop_app
    done
  done
}
calendar_sidebar_y=122

all_shots+=(shot_calendar)
