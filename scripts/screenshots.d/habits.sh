# Habits: the list with each kind, a programme's screen with its stages and five-week grid, and the editor of
# that programme. The habits are written into the stopped application's database (the command line adds
# entries, not habits), with logs over the last weeks.

habits_sidebar=148  # "Привычки" (Inbox, Today, Calendar, Habits)

fill_habits() {  # fill_habits LANG
  local lang="$1" db now
  [ -e "$work/$lang/habits" ] && return 0
  start_app "$lang" light
  stop_app
  db="$(database)"
  now="$(date -u '+%Y-%m-%d %H:%M:%S.000')"
  local t_gym t_water t_push t_sugar t_lang t_pool t_read s1 s2 k1 k2 k3 k4 note
  if [ "$lang" = en ]; then
    t_gym="Morning exercise"; t_water="Glass of water"; t_push="30 days of push-ups"; t_sugar="No sugar"
    t_lang="Spanish"; t_pool="Swimming pool"; t_read="Read 20 minutes"; s1="Basics"; s2="Conversation"
    k1="Review words"; k2="Alphabet"; k3="Dialogue with audio"; k4="Call María"; note="One small step every day."
  else
    t_gym="Зарядка"; t_water="Стакан воды"; t_push="30 дней отжиманий"; t_sugar="Без сахара"
    t_lang="Испанский"; t_pool="Бассейн"; t_read="Читать 20 минут"; s1="Основы"; s2="Разговор"
    k1="Повторить слова"; k2="Алфавит"; k3="Диалог с аудио"; k4="Позвонить Марии"; note="Каждый день — маленький шаг."
  fi
  sqlite3 "$db" <<SQL
INSERT INTO habit (id, title, icon, color, kind, rrule, times_per_day, minutes, remind_at, start_date, length_days,
                   note, archived, sort, created_at, updated_at, deleted) VALUES
  ('00000000-0000-7000-8000-0000000000b1', '$t_gym', 'figure.run', '', 'habit', NULL, 1, 15, '07:30',
   date('now', 'localtime', '-60 days'), NULL, '', 0, 0, '$now', '$now', 0),
  ('00000000-0000-7000-8000-0000000000b2', '$t_water', 'drop', '', 'habit', NULL, 4, NULL, '',
   date('now', 'localtime', '-30 days'), NULL, '', 0, 1, '$now', '$now', 0),
  ('00000000-0000-7000-8000-0000000000b3', '$t_push', 'dumbbell', '', 'challenge', NULL, 1, NULL, '',
   date('now', 'localtime', '-11 days'), 30, '', 0, 2, '$now', '$now', 0),
  ('00000000-0000-7000-8000-0000000000b4', '$t_sugar', '', '', 'quit', NULL, 1, NULL, '',
   date('now', 'localtime', '-25 days'), 21, '', 0, 3, '$now', '$now', 0),
  ('00000000-0000-7000-8000-0000000000b5', '$t_lang', 'character.bubble', '', 'program', NULL, 1, 30, '19:00',
   date('now', 'localtime', '-12 days'), NULL, '$note', 0, 4, '$now', '$now', 0),
  ('00000000-0000-7000-8000-0000000000b6', '$t_pool', '', '', 'habit',
   CASE strftime('%w', 'now', 'localtime') WHEN '6' THEN 'FREQ=WEEKLY;BYDAY=SU' ELSE 'FREQ=WEEKLY;BYDAY=SA' END,
   1, 60, '', date('now', 'localtime', '-90 days'), NULL, '', 0, 5, '$now', '$now', 0),
  ('00000000-0000-7000-8000-0000000000b7', '$t_read', 'book', '', 'habit', NULL, 1, NULL, '',
   date('now', 'localtime', '-200 days'), NULL, '', 1, 6, '$now', '$now', 0);
INSERT INTO habit_stage (id, habit_id, title, days, note, sort, updated_at, deleted) VALUES
  ('00000000-0000-7000-8000-0000000000c1', '00000000-0000-7000-8000-0000000000b5', '$s1', 7, '', 0, '$now', 0),
  ('00000000-0000-7000-8000-0000000000c2', '00000000-0000-7000-8000-0000000000b5', '$s2', 21, '', 1, '$now', 0);
INSERT INTO habit_task (id, habit_id, stage_id, title, minutes, date, sort, updated_at, deleted) VALUES
  ('00000000-0000-7000-8000-0000000000d1', '00000000-0000-7000-8000-0000000000b5', NULL, '$k1', 10, NULL, 0, '$now', 0),
  ('00000000-0000-7000-8000-0000000000d2', '00000000-0000-7000-8000-0000000000b5', '00000000-0000-7000-8000-0000000000c1', '$k2', NULL, NULL, 1, '$now', 0),
  ('00000000-0000-7000-8000-0000000000d3', '00000000-0000-7000-8000-0000000000b5', '00000000-0000-7000-8000-0000000000c2', '$k3', 15, NULL, 2, '$now', 0),
  ('00000000-0000-7000-8000-0000000000d4', '00000000-0000-7000-8000-0000000000b5', NULL, '$k4', NULL, date('now', 'localtime'), 1000, '$now', 0);
WITH RECURSIVE back(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM back WHERE n < 40)
INSERT INTO habit_log (id, habit_id, date, count, relapse, tasks_done, note, updated_at, deleted)
  SELECT lower(substr(u, 1, 8) || '-' || substr(u, 9, 4) || '-4' || substr(u, 14, 3) || '-8' || substr(u, 18, 3) || '-' || substr(u, 21, 12)), habit, date('now', 'localtime', '-' || n || ' days'), count, relapse, tasks, '', '$now', 0
  FROM (SELECT hex(randomblob(16)) AS u, * FROM (
    SELECT n, '00000000-0000-7000-8000-0000000000b1' AS habit, 1 AS count, 0 AS relapse, '' AS tasks FROM back
      WHERE n BETWEEN 1 AND 40 AND n NOT IN (9, 17, 23)
    UNION ALL SELECT n, '00000000-0000-7000-8000-0000000000b2', CASE WHEN n = 0 THEN 2 ELSE 4 END, 0, '' FROM back
      WHERE n < 30 AND n NOT IN (5, 6, 13)
    UNION ALL SELECT n, '00000000-0000-7000-8000-0000000000b3', 1, 0, '' FROM back WHERE n BETWEEN 0 AND 11 AND n <> 4
    UNION ALL SELECT n, '00000000-0000-7000-8000-0000000000b4', 0, 1, '' FROM back WHERE n = 6
    UNION ALL SELECT n, '00000000-0000-7000-8000-0000000000b5', CASE WHEN n = 0 THEN 0 ELSE 1 END, 0,
      CASE WHEN n = 0 THEN '00000000-0000-7000-8000-0000000000d1' ELSE '' END FROM back WHERE n <= 12 AND n <> 3
  ));
SQL
  touch "$work/$lang/habits"
}

shot_habits() {
  local lang scheme
  for lang in ru en; do
    allow_notifications "$lang"  # the permission question would be shot in place of the habits
    fill_habits "$lang"
    for scheme in light dark; do
      start_app "$lang" "$scheme"
      click 60 "$habits_sidebar"
      sleep 0.5
      shoot Velmora "habits-$lang-$scheme"
      if [ "$scheme" = light ]; then
        click 520 "$habits_programme_row"
        sleep 0.7
        shoot Velmora "habit-detail-$lang"
        # The screen's own button, found by its text: the window keeps the size it had, so no fixed place holds it.
        if [ "$lang" = en ]; then click_on Edit; shoot Habit "habit-editor-$lang"
        else click_on Изменить; shoot Привычка "habit-editor-$lang"; fi
      fi
      stop_app
    done
  done
}
habits_programme_row=318
all_shots+=(shot_habits)
