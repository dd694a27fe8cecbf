<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>Velmora</name>
    <message>
        <source>Эта запись уже удалена — возможно, на другом устройстве.</source>
        <translation>This entry has already been deleted, perhaps on another device.</translation>
    </message>
    <message>
        <source>Эту запись изменили в более новой версии Velmora. Обновите приложение, чтобы её править.</source>
        <translation>This entry was changed in a newer version of Velmora. Update the app to edit it.</translation>
    </message>
    <message>
        <source>Нет интернета. Записи сохранены на устройстве и отправятся, когда связь появится.</source>
        <translation>No internet connection. Your entries are saved on this device and will be sent once you are back online.</translation>
    </message>
    <message>
        <source>Сервер долго не отвечает. Попробуйте чуть позже.</source>
        <translation>The server is taking too long to respond. Please try again a little later.</translation>
    </message>
    <message>
        <source>Нет связи с сервером. Проверьте интернет.</source>
        <translation>Cannot reach the server. Check your internet connection.</translation>
    </message>
    <message>
        <source>Файл не найден. Если его добавили на другом устройстве, он загрузится после синхронизации.</source>
        <translation>File not found. If it was added on another device, it will download after syncing.</translation>
    </message>
    <message>
        <source>Нет доступа к файлу.</source>
        <translation>No access to the file.</translation>
    </message>
    <message>
        <source>Файл повреждён и не открывается.</source>
        <translation>The file is damaged and cannot be opened.</translation>
    </message>
    <message>
        <source>Не удалось прочитать или сохранить файл.</source>
        <translation>Could not read or save the file.</translation>
    </message>
    <message>
        <source>На устройстве закончилось место. Освободите место и попробуйте снова.</source>
        <translation>This device is out of space. Free up some space and try again.</translation>
    </message>
    <message>
        <source>Не удалось открыть записи на этом устройстве. Перезапустите Velmora; данные на сервере не пострадали.</source>
        <translation>Could not open your entries on this device. Restart Velmora; your data on the server is safe.</translation>
    </message>
    <message>
        <source>Не удалось открыть данные</source>
        <translation>Could not open your data</translation>
    </message>
    <message>
        <source>Не получилось. Попробуйте ещё раз — если повторится, перезапустите Velmora.</source>
        <translation>Something went wrong. Try again, and if it happens again, restart Velmora.</translation>
    </message>
    <message>
        <source>Удалено: «%1»</source>
        <translation>Deleted: “%1”</translation>
    </message>
    <message>
        <source>Переношу данные…</source>
        <translation>Moving data…</translation>
    </message>
    <message>
        <source>Дни рождения</source>
        <translation>Birthdays</translation>
    </message>
    <message>
        <source>Текстом</source>
        <translation>By typing</translation>
    </message>
    <message>
        <source>Голосом</source>
        <translation>By voice</translation>
    </message>
    <message>
        <source>Способ записи</source>
        <translation>Entry method</translation>
    </message>
    <message>
        <source>Добавлено во Входящие</source>
        <translation>Added to Inbox</translation>
    </message>
    <message>
        <source>Добавлено: %1</source>
        <translation>Added: %1</translation>
    </message>
    <message>
        <source>Каждый день</source>
        <translation>Every day</translation>
    </message>
    <message>
        <source>Каждую неделю</source>
        <translation>Every week</translation>
    </message>
    <message>
        <source>Каждый месяц</source>
        <translation>Every month</translation>
    </message>
    <message>
        <source>Каждый год</source>
        <translation>Every year</translation>
    </message>
    <message>
        <source>в последний день</source>
        <translation>on the last day</translation>
    </message>
    <message>
        <source>%1-го</source>
        <translation>on day %1</translation>
    </message>
    <message>
        <source>Свой повтор</source>
        <translation>Custom</translation>
    </message>
    <message>
        <source>до %1</source>
        <translation>until %1</translation>
    </message>
    <message>
        <source>Каждый 1-й понедельник</source>
        <translation>Every 1st Monday</translation>
    </message>
    <message>
        <source>Каждый 2-й понедельник</source>
        <translation>Every 2nd Monday</translation>
    </message>
    <message>
        <source>Каждый 3-й понедельник</source>
        <translation>Every 3rd Monday</translation>
    </message>
    <message>
        <source>Каждый 4-й понедельник</source>
        <translation>Every 4th Monday</translation>
    </message>
    <message>
        <source>Каждый последний понедельник</source>
        <translation>Every last Monday</translation>
    </message>
    <message>
        <source>Каждый 1-й вторник</source>
        <translation>Every 1st Tuesday</translation>
    </message>
    <message>
        <source>Каждый 2-й вторник</source>
        <translation>Every 2nd Tuesday</translation>
    </message>
    <message>
        <source>Каждый 3-й вторник</source>
        <translation>Every 3rd Tuesday</translation>
    </message>
    <message>
        <source>Каждый 4-й вторник</source>
        <translation>Every 4th Tuesday</translation>
    </message>
    <message>
        <source>Каждый последний вторник</source>
        <translation>Every last Tuesday</translation>
    </message>
    <message>
        <source>Каждую 1-ю среду</source>
        <translation>Every 1st Wednesday</translation>
    </message>
    <message>
        <source>Каждую 2-ю среду</source>
        <translation>Every 2nd Wednesday</translation>
    </message>
    <message>
        <source>Каждую 3-ю среду</source>
        <translation>Every 3rd Wednesday</translation>
    </message>
    <message>
        <source>Каждую 4-ю среду</source>
        <translation>Every 4th Wednesday</translation>
    </message>
    <message>
        <source>Каждую последнюю среду</source>
        <translation>Every last Wednesday</translation>
    </message>
    <message>
        <source>Каждый 1-й четверг</source>
        <translation>Every 1st Thursday</translation>
    </message>
    <message>
        <source>Каждый 2-й четверг</source>
        <translation>Every 2nd Thursday</translation>
    </message>
    <message>
        <source>Каждый 3-й четверг</source>
        <translation>Every 3rd Thursday</translation>
    </message>
    <message>
        <source>Каждый 4-й четверг</source>
        <translation>Every 4th Thursday</translation>
    </message>
    <message>
        <source>Каждый последний четверг</source>
        <translation>Every last Thursday</translation>
    </message>
    <message>
        <source>Каждую 1-ю пятницу</source>
        <translation>Every 1st Friday</translation>
    </message>
    <message>
        <source>Каждую 2-ю пятницу</source>
        <translation>Every 2nd Friday</translation>
    </message>
    <message>
        <source>Каждую 3-ю пятницу</source>
        <translation>Every 3rd Friday</translation>
    </message>
    <message>
        <source>Каждую 4-ю пятницу</source>
        <translation>Every 4th Friday</translation>
    </message>
    <message>
        <source>Каждую последнюю пятницу</source>
        <translation>Every last Friday</translation>
    </message>
    <message>
        <source>Каждую 1-ю субботу</source>
        <translation>Every 1st Saturday</translation>
    </message>
    <message>
        <source>Каждую 2-ю субботу</source>
        <translation>Every 2nd Saturday</translation>
    </message>
    <message>
        <source>Каждую 3-ю субботу</source>
        <translation>Every 3rd Saturday</translation>
    </message>
    <message>
        <source>Каждую 4-ю субботу</source>
        <translation>Every 4th Saturday</translation>
    </message>
    <message>
        <source>Каждую последнюю субботу</source>
        <translation>Every last Saturday</translation>
    </message>
    <message>
        <source>Каждое 1-е воскресенье</source>
        <translation>Every 1st Sunday</translation>
    </message>
    <message>
        <source>Каждое 2-е воскресенье</source>
        <translation>Every 2nd Sunday</translation>
    </message>
    <message>
        <source>Каждое 3-е воскресенье</source>
        <translation>Every 3rd Sunday</translation>
    </message>
    <message>
        <source>Каждое 4-е воскресенье</source>
        <translation>Every 4th Sunday</translation>
    </message>
    <message>
        <source>Каждое последнее воскресенье</source>
        <translation>Every last Sunday</translation>
    </message>
    <message>
        <source>Каждые %n дней</source>
        <comment>one</comment>
        <translation>Every %n day</translation>
    </message>
    <message>
        <source>Каждые %n дней</source>
        <comment>other</comment>
        <translation>Every %n days</translation>
    </message>
    <message>
        <source>Каждые %n недель</source>
        <comment>one</comment>
        <translation>Every %n week</translation>
    </message>
    <message>
        <source>Каждые %n недель</source>
        <comment>other</comment>
        <translation>Every %n weeks</translation>
    </message>
    <message>
        <source>Каждые %n месяцев</source>
        <comment>one</comment>
        <translation>Every %n month</translation>
    </message>
    <message>
        <source>Каждые %n месяцев</source>
        <comment>other</comment>
        <translation>Every %n months</translation>
    </message>
    <message>
        <source>Каждые %n лет</source>
        <comment>one</comment>
        <translation>Every %n year</translation>
    </message>
    <message>
        <source>Каждые %n лет</source>
        <comment>other</comment>
        <translation>Every %n years</translation>
    </message>
    <message>
        <source>%n раз</source>
        <comment>one</comment>
        <translation>%n time</translation>
    </message>
    <message>
        <source>%n раз</source>
        <comment>other</comment>
        <translation>%n times</translation>
    </message>
    <message>
        <source>Никогда</source>
        <translation>Never</translation>
    </message>
    <message>
        <source>%1-го числа</source>
        <translation>On day %1</translation>
    </message>
    <message>
        <source>В последний день месяца</source>
        <translation>On the last day of the month</translation>
    </message>
    <message>
        <source>Сколько раз: %1</source>
        <translation>Times: %1</translation>
    </message>
    <message>
        <source>В месяцах без %1-го числа повтора не будет. Для конца месяца выберите «В последний день месяца».</source>
        <translation>Months without a day %1 are skipped. To repeat at the end of every month, choose “On the last day of the month”.</translation>
    </message>
    <message>
        <source>Перенесено на %1</source>
        <translation>Moved to %1</translation>
    </message>
    <message>
        <source>Свободного времени рядом не нашлось — выберите день и время ниже</source>
        <translation>No free time nearby. Choose a day and time below.</translation>
    </message>
    <message>
        <source>Свободные окна на %1, начиная с завтра</source>
        <translation>Free slots of %1, starting tomorrow</translation>
    </message>
    <message>
        <source>Перенесётся только этот раз — остальные повторы останутся на месте.</source>
        <translation>Only this occurrence moves; the other repeats stay where they are.</translation>
    </message>
    <message>
        <source>Через час, в %1</source>
        <translation>In an hour, at %1</translation>
    </message>
    <message>
        <source>Сегодня вечером, %1</source>
        <translation>Tonight, %1</translation>
    </message>
    <message>
        <source>Завтра утром, %1</source>
        <translation>Tomorrow morning, %1</translation>
    </message>
    <message>
        <source>Свободного времени не нашлось — останется на месте</source>
        <translation>No free time found; it stays where it is</translation>
    </message>
    <message>
        <source>Останется на месте</source>
        <translation>Stays where it is</translation>
    </message>
    <message>
        <source>→ %1</source>
        <translation>→ %1</translation>
    </message>
    <message>
        <source>На этот день ничего не запланировано</source>
        <translation>Nothing is planned for this day</translation>
    </message>
    <message>
        <source>Будильники выходного дня отключатся.</source>
        <translation>Alarms on the day off will be turned off.</translation>
    </message>
    <message>
        <source>Сделать выходным</source>
        <translation>Make a day off</translation>
    </message>
    <message>
        <source>Перенести всё так</source>
        <translation>Move everything as shown</translation>
    </message>
    <message>
        <source>Время занято: %1</source>
        <translation>Busy: %1</translation>
    </message>
    <message>
        <source>Поставить на %1</source>
        <translation>Move to %1</translation>
    </message>
    <message>
        <source>Можно оставить и так — задачи встанут рядом.</source>
        <translation>You can leave it as it is: the tasks will sit side by side.</translation>
    </message>
    <message>
        <source>Повтор</source>
        <translation>Repeat</translation>
    </message>
    <message>
        <source>Интервал</source>
        <translation>Interval</translation>
    </message>
    <message>
        <source>Когда</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Окончание</source>
        <translation>End</translation>
    </message>
    <message>
        <source>Без конца</source>
        <translation>Never</translation>
    </message>
    <message>
        <source>После N раз</source>
        <translation>After a number of times</translation>
    </message>
    <message>
        <source>До даты</source>
        <translation>Until a date</translation>
    </message>
    <message>
        <source>До</source>
        <translation>Until</translation>
    </message>
    <message>
        <source>Будни</source>
        <translation>Weekdays</translation>
    </message>
    <message>
        <source>Выходные</source>
        <translation>Weekends</translation>
    </message>
    <message>
        <source>Дата</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Без времени запись относится ко всему дню</source>
        <translation>Without a time the entry is for the whole day</translation>
    </message>
    <message>
        <source>Список</source>
        <translation>List</translation>
    </message>
    <message>
        <source>Без списка</source>
        <translation>No list</translation>
    </message>
    <message>
        <source>Перенести</source>
        <translation>Reschedule</translation>
    </message>
    <message>
        <source>Выбрать день и время самому</source>
        <translation>Choose a day and time myself</translation>
    </message>
    <message>
        <source>Выбрать</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>Изменить</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Изменить время…</source>
        <translation>Change time…</translation>
    </message>
    <message>
        <source>Не переносить</source>
        <translation>Don’t move</translation>
    </message>
    <message>
        <source>Переносить</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>Проверить обновления…</source>
        <translation>Check for Updates…</translation>
    </message>
    <message>
        <source>Справка</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>У вас последняя версия Velmora.</source>
        <translation>You have the latest version of Velmora.</translation>
    </message>
    <message>
        <source>Не удалось проверить обновления: %1</source>
        <translation>Could not check for updates: %1</translation>
    </message>
    <message>
        <source>Новая версия Velmora сохранена в %1. Установите её вместо этой.</source>
        <translation>The new version of Velmora was saved to %1. Install it in place of this one.</translation>
    </message>
    <message>
        <source>Доступна Velmora %1</source>
        <translation>Velmora %1 is available</translation>
    </message>
    <message>
        <source>Установить</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>О Velmora</source>
        <translation>About Velmora</translation>
    </message>
    <message>
        <source>%1, сборка от %2</source>
        <translation>%1, build of %2</translation>
    </message>
    <message>
        <source>%1, сборка %2</source>
        <translation>%1, build %2</translation>
    </message>
    <message>
        <source>В списке пока пусто</source>
        <translation>This list is empty</translation>
    </message>
    <message>
        <source>Вернуть в работу</source>
        <translation>Mark as not done</translation>
    </message>
    <message>
        <source>Вернуть</source>
        <translation>Reopen</translation>
    </message>
    <message>
        <source>Вернуться к записи</source>
        <translation>Back to the entry</translation>
    </message>
    <message>
        <source>Вид</source>
        <comment>menu</comment>
        <translation>View</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>Все заметки</source>
        <translation>All notes</translation>
    </message>
    <message>
        <source>Все повторы</source>
        <translation>All repeats</translation>
    </message>
    <message>
        <source>Голос</source>
        <translation>Voice</translation>
    </message>
    <message>
        <source>Добавить подзадачу</source>
        <translation>Add a subtask</translation>
    </message>
    <message>
        <source>Заголовок</source>
        <translation>Title</translation>
    </message>
    <message>
        <source>Задача</source>
        <translation>Task</translation>
    </message>
    <message>
        <source>Заметка</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Заметок пока нет</source>
        <translation>No notes yet</translation>
    </message>
    <message>
        <source>Записи из списка останутся, но будут без списка</source>
        <translation>The entries of the list stay, without a list</translation>
    </message>
    <message>
        <source>Запись</source>
        <translation>Entry</translation>
    </message>
    <message>
        <source>Значок</source>
        <translation>Symbol</translation>
    </message>
    <message>
        <source>Изменить время повтора</source>
        <translation>Change the time of a repeat</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Напоминание</source>
        <translation>Reminder</translation>
    </message>
    <message>
        <source>Важно</source>
        <translation>Important</translation>
    </message>
    <message>
        <source>Пора разобрать входящие</source>
        <translation>Time to sort out the inbox</translation>
    </message>
    <message>
        <source>Решите, что делать с записями за день</source>
        <translation>Decide what to do with today's entries</translation>
    </message>
    <message>
        <source>Не могу сейчас, перенести…</source>
        <translation>Can’t do it now, reschedule…</translation>
    </message>
    <message>
        <source>Не сохранять изменения?</source>
        <translation>Discard the changes?</translation>
    </message>
    <message>
        <source>Не сохранять</source>
        <translation>Don’t save</translation>
    </message>
    <message>
        <source>Новая запись</source>
        <translation>New entry</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Отметить сделанным</source>
        <translation>Mark as done</translation>
    </message>
    <message>
        <source>Переименовать</source>
        <translation>Rename</translation>
    </message>
    <message>
        <source>Не сделано</source>
        <translation>Not done</translation>
    </message>
    <message>
        <source>По времени</source>
        <translation>Timed</translation>
    </message>
    <message>
        <source>В течение дня</source>
        <translation>During the day</translation>
    </message>
    <message>
        <source>На сегодня ничего не запланировано</source>
        <translation>Nothing planned for today</translation>
    </message>
    <message>
        <source>Заметка дня</source>
        <translation>Note of the day</translation>
    </message>
    <message>
        <source>Мысли, итоги дня…</source>
        <translation>Thoughts, how the day went…</translation>
    </message>
    <message>
        <source>Перенести…</source>
        <translation>Reschedule…</translation>
    </message>
    <message>
        <source>Перенос одного раза не сдвигает остальные.</source>
        <translation>Moving one repeat does not move the others.</translation>
    </message>
    <message>
        <source>Повторяется</source>
        <translation>Repeats</translation>
    </message>
    <message>
        <source>Подзадача</source>
        <translation>Subtask</translation>
    </message>
    <message>
        <source>Подзадачи</source>
        <translation>Subtasks</translation>
    </message>
    <message>
        <source>Пропустить только этот раз</source>
        <translation>Skip this time only</translation>
    </message>
    <message>
        <source>Сделано (этот раз)</source>
        <translation>Done (this time)</translation>
    </message>
    <message>
        <source>Сделано</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Создать список</source>
        <translation>Create a list</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Списки</source>
        <translation>Lists</translation>
    </message>
    <message>
        <source>Текст</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Только этот раз</source>
        <translation>This time only</translation>
    </message>
    <message>
        <source>Удалить все повторы</source>
        <translation>Delete all repeats</translation>
    </message>
    <message>
        <source>Удалить все повторы?</source>
        <translation>Delete all repeats?</translation>
    </message>
    <message>
        <source>Удалить запись</source>
        <translation>Delete entry</translation>
    </message>
    <message>
        <source>Удалить список?</source>
        <translation>Delete the list?</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Удалить…</source>
        <translation>Delete…</translation>
    </message>
    <message>
        <source>Файл</source>
        <translation>File</translation>
    </message>
    <message>
        <source>Фото</source>
        <translation>Photo</translation>
    </message>
    <message>
        <source>Сегодня дальше</source>
        <translation>Later today</translation>
    </message>
    <message>
        <source>и ещё %1</source>
        <translation>and %1 more</translation>
    </message>
    <message>
        <source>Просрочено: %1</source>
        <translation>Overdue: %1</translation>
    </message>
    <message>
        <source>На сегодня больше ничего</source>
        <translation>Nothing else for today</translation>
    </message>
    <message>
        <source>Записать во Входящие…</source>
        <translation>Add to Inbox…</translation>
    </message>
    <message>
        <source>Записать</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Новая запись…</source>
        <translation>New Entry…</translation>
    </message>
    <message>
        <source>Открыть Velmora</source>
        <translation>Open Velmora</translation>
    </message>
    <message>
        <source>Просрочено</source>
        <translation>Overdue</translation>
    </message>
    <message>
        <source>Просрочено: %n</source>
        <translation>Overdue: %n</translation>
    </message>
    <message>
        <source>Голосовая запись…</source>
        <translation>Voice Entry…</translation>
    </message>
    <message>
        <source>Войдите, чтобы записи были на всех ваших устройствах</source>
        <translation>Sign in to have your entries on all your devices</translation>
    </message>
    <message>
        <source>Без входа записи хранятся только на этом устройстве.</source>
        <translation>Without signing in, entries are kept on this device only.</translation>
    </message>
    <message>
        <source>Скрыть</source>
        <translation>Hide</translation>
    </message>
    <message>
        <source>Входящие</source>
        <translation>Inbox</translation>
    </message>
    <message>
        <source>Разобрать %n записей</source>
        <comment>one</comment>
        <translation>Review %n entry</translation>
    </message>
    <message>
        <source>Разобрать %n записей</source>
        <comment>other</comment>
        <translation>Review %n entries</translation>
    </message>
    <message>
        <source>По одной, решение в одно касание</source>
        <translation>One at a time, one click per decision</translation>
    </message>
    <message>
        <source>Входящие пусты</source>
        <translation>Inbox is empty</translation>
    </message>
    <message>
        <source>Всё, что записали на бегу, появится здесь. Нажмите «+», чтобы записать мысль, — или наберите в терминале velmora add «…»</source>
        <translation>Everything you jot down on the go appears here. Press “+” to write down a thought — or type velmora add “…” in a terminal</translation>
    </message>
    <message>
        <source>Разбор</source>
        <translation>Review</translation>
    </message>
    <message>
        <source>Разбор %1 из %2</source>
        <translation>Review %1 of %2</translation>
    </message>
    <message>
        <source>Позже</source>
        <translation>Later</translation>
    </message>
    <message>
        <source>Что с этим сделать</source>
        <translation>What to do with this</translation>
    </message>
    <message>
        <source>Пропустить, разберу потом</source>
        <translation>Skip, I’ll sort it out later</translation>
    </message>
    <message>
        <source>Всё разобрано. До завтра.</source>
        <translation>All sorted. See you tomorrow.</translation>
    </message>
    <message>
        <source>Готово</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Напомнить</source>
        <translation>Remind</translation>
    </message>
    <message>
        <source>В календарь</source>
        <translation>To the calendar</translation>
    </message>
    <message>
        <source>подобрать время</source>
        <translation>find a time</translation>
    </message>
    <message>
        <source>В список</source>
        <translation>To a list</translation>
    </message>
    <message>
        <source>без даты</source>
        <translation>no date</translation>
    </message>
    <message>
        <source>Оставить заметкой</source>
        <translation>Keep as a note</translation>
    </message>
    <message>
        <source>в «Все заметки»</source>
        <translation>in “All notes”</translation>
    </message>
    <message>
        <source>Через час</source>
        <translation>In an hour</translation>
    </message>
    <message>
        <source>Сегодня вечером</source>
        <translation>This evening</translation>
    </message>
    <message>
        <source>Завтра утром</source>
        <translation>Tomorrow morning</translation>
    </message>
    <message>
        <source>Назад</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Напоминание: %1</source>
        <translation>Reminder: %1</translation>
    </message>
    <message>
        <source>Оставлено заметкой</source>
        <translation>Kept as a note</translation>
    </message>
    <message>
        <source>Свободно</source>
        <translation>Free</translation>
    </message>
    <message>
        <source>Начало</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Длительность</source>
        <translation>Duration</translation>
    </message>
    <message>
        <source>«%1»</source>
        <translation>“%1”</translation>
    </message>
    <message>
        <source>Свободно: %1</source>
        <translation>Free: %1</translation>
    </message>
    <message>
        <source>Время свободно</source>
        <translation>Time is free</translation>
    </message>
    <message>
        <source>В календаре: %1</source>
        <translation>In the calendar: %1</translation>
    </message>
    <message>
        <source>В список «%1»</source>
        <translation>To the list “%1”</translation>
    </message>
    <message>
        <source>Списков пока нет</source>
        <translation>No lists yet</translation>
    </message>
    <message>
        <source>Новый список</source>
        <translation>New list</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>Новая запись (Ctrl+N)</source>
        <translation>New Entry (Ctrl+N)</translation>
    </message>
    <message>
        <source>Удалить запись?</source>
        <translation>Delete entry?</translation>
    </message>
    <message>
        <source>Сегодня</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>Календарь</source>
        <translation>Calendar</translation>
    </message>
    <message>
        <source>Привычки</source>
        <translation>Habits</translation>
    </message>
    <message>
        <source>Управление списками</source>
        <translation>Manage Lists</translation>
    </message>
    <message>
        <source>Запись не выбрана</source>
        <translation>No Entry Selected</translation>
    </message>
    <message>
        <source>Нажмите на запись, чтобы увидеть её свойства.</source>
        <translation>Click an entry to see its properties.</translation>
    </message>
    <message>
        <source>Завершить Velmora</source>
        <translation>Quit Velmora</translation>
    </message>
    <message>
        <source>Настройки…</source>
        <translation>Settings…</translation>
    </message>
    <message>
        <source>День</source>
        <translation>Day</translation>
    </message>
    <message>
        <source>Неделя</source>
        <translation>Week</translation>
    </message>
    <message>
        <source>Месяц</source>
        <translation>Month</translation>
    </message>
    <message>
        <source>Свойства записи</source>
        <translation>Entry Properties</translation>
    </message>
    <message>
        <source>Данные не перенесены в общую папку (попыток: %1). Velmora работает со старой папкой.</source>
        <translation>Data was not moved to the shared folder (attempts: %1). Velmora is using the old folder.</translation>
    </message>
    <message>
        <source>Следующая попытка — после обновления приложения.</source>
        <translation>The next attempt will be made after the app is updated.</translation>
    </message>
    <message>
        <source>В старой папке есть данные, записанные после переноса. Автоматически они не объединяются.</source>
        <translation>The old folder has data written after the move. It is not merged automatically.</translation>
    </message>
    <message>
        <source>Аккаунт</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>Данные</source>
        <translation>Data</translation>
    </message>
    <message>
        <source>Язык</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Как в системе</source>
        <translation>System Default</translation>
    </message>
    <message>
        <source>Сразу меняет язык приложения, виджетов, напоминаний и писем от Velmora.</source>
        <translation>Changes the language of the app, widgets, reminders and emails from Velmora right away.</translation>
    </message>
    <message>
        <source>Напоминания</source>
        <translation>Reminders</translation>
    </message>
    <message>
        <source>Отложить по умолчанию</source>
        <translation>Default Snooze</translation>
    </message>
    <message>
        <source>Время для «в течение дня»</source>
        <translation>Time for “during the day”</translation>
    </message>
    <message>
        <source>«Отложить» на экране будильника откладывает на это время, другое время можно выбрать в записи. Напоминания у записей без времени приходят во «время для „в течение дня“».</source>
        <translation>“Snooze” on the alarm screen snoozes for this long; you can choose another time in the entry. Reminders of entries without a time arrive at the “time for during the day”.</translation>
    </message>
    <message>
        <source>Вечерний разбор</source>
        <translation>Evening Review</translation>
    </message>
    <message>
        <source>Время разбора</source>
        <translation>Review Time</translation>
    </message>
    <message>
        <source>Разрешить уведомления</source>
        <translation>Allow Notifications</translation>
    </message>
    <message>
        <source>Каждый день в это время придёт уведомление «Пора разобрать входящие».</source>
        <translation>Every day at this time you will get the notification “Time to sort your inbox”.</translation>
    </message>
    <message>
        <source>Разрешить Velmora показывать уведомления о напоминаниях?</source>
        <translation>Allow Velmora to show notifications for reminders?</translation>
    </message>
    <message>
        <source>Сервер ответил ошибкой. Попробуйте позже.</source>
        <translation>The server returned an error. Please try again later.</translation>
    </message>
    <message>
        <source>Не получилось</source>
        <translation>Something went wrong</translation>
    </message>
    <message>
        <source>Слишком много попыток</source>
        <translation>Too many attempts</translation>
    </message>
    <message>
        <source>Слишком много попыток. Подождите немного и попробуйте снова.</source>
        <translation>Too many attempts. Wait a little and try again.</translation>
    </message>
    <message>
        <source>Нет связи</source>
        <translation>No connection</translation>
    </message>
    <message>
        <source>Неверный код</source>
        <translation>Wrong code</translation>
    </message>
    <message>
        <source>Проверьте код в чате с ботом Velmora.</source>
        <translation>Check the code in the chat with the Velmora bot.</translation>
    </message>
    <message>
        <source>Неверный пароль</source>
        <translation>Wrong password</translation>
    </message>
    <message>
        <source>Неверная почта или пароль.</source>
        <translation>Wrong e-mail or password.</translation>
    </message>
    <message>
        <source>Проверьте почту</source>
        <translation>Check the e-mail</translation>
    </message>
    <message>
        <source>Аккаунт с этой почтой уже есть — войдите в него.</source>
        <translation>An account with this e-mail already exists. Sign in to it.</translation>
    </message>
    <message>
        <source>Проверьте адрес почты.</source>
        <translation>Check the e-mail address.</translation>
    </message>
    <message>
        <source>Пароль должен быть не короче 8 символов.</source>
        <translation>The password must be at least 8 characters long.</translation>
    </message>
    <message>
        <source>Неверный пароль.</source>
        <translation>Wrong password.</translation>
    </message>
    <message>
        <source>Вход больше не действует. Войдите снова.</source>
        <translation>Your sign-in is no longer valid. Please sign in again.</translation>
    </message>
    <message>
        <source>Код неверный или устарел. Запросите новый.</source>
        <translation>The code is wrong or has expired. Request a new one.</translation>
    </message>
    <message>
        <source>Сервер сейчас не может отправить письмо. Попробуйте позже.</source>
        <translation>The server cannot send e-mail right now. Please try again later.</translation>
    </message>
    <message>
        <source>Регистрация новых аккаунтов сейчас закрыта.</source>
        <translation>Registration of new accounts is closed right now.</translation>
    </message>
    <message>
        <source>Вход не подтверждён. Попробуйте ещё раз.</source>
        <translation>The sign-in was not confirmed. Please try again.</translation>
    </message>
    <message>
        <source>Этот способ входа нельзя привязать</source>
        <translation>This sign-in method cannot be linked</translation>
    </message>
    <message>
        <source>Аккаунт с этой почтой уже есть. Войдите в него по почте (паролем или кодом из письма) и привяжите этот способ входа в «Аккаунте».</source>
        <translation>An account with this e-mail already exists. Sign in to it by e-mail (with the password or a code from an e-mail) and link this sign-in method under “Account”.</translation>
    </message>
    <message>
        <source>К аккаунту Velmora с этой почтой уже привязан другой аккаунт этого сервиса. Войдите им или по почте.</source>
        <translation>Another account of this service is already linked to the Velmora account with this e-mail. Sign in with it or by e-mail.</translation>
    </message>
    <message>
        <source>Этот способ входа уже привязан к другому аккаунту Velmora.</source>
        <translation>This sign-in method is already linked to another Velmora account.</translation>
    </message>
    <message>
        <source>К аккаунту уже привязан другой аккаунт этого сервиса. Сначала отвяжите его.</source>
        <translation>Another account of this service is already linked. Unlink it first.</translation>
    </message>
    <message>
        <source>Это единственный способ входа — сначала добавьте другой.</source>
        <translation>This is your only sign-in method. Add another one first.</translation>
    </message>
    <message>
        <source>У аккаунта нет пароля. Создайте его в «Аккаунте».</source>
        <translation>The account has no password. Create one under “Account”.</translation>
    </message>
    <message>
        <source>Не удалось подтвердить</source>
        <translation>Could not confirm</translation>
    </message>
    <message>
        <source>Нужно заново войти способом, уже привязанным к этому аккаунту. Ничего не изменено.</source>
        <translation>Sign in again with a method already linked to this account. Nothing was changed.</translation>
    </message>
    <message>
        <source>Подтвердите, что это вы: паролем или входом через привязанный способ. Ничего не изменено.</source>
        <translation>Confirm it is you: with your password or a linked sign-in method. Nothing was changed.</translation>
    </message>
    <message>
        <source>Это и так почта вашего аккаунта.</source>
        <translation>This already is your account's e-mail.</translation>
    </message>
    <message>
        <source>Сначала добавьте почту — пароль работает вместе с ней.</source>
        <translation>Add an e-mail first: the password works together with it.</translation>
    </message>
    <message>
        <source>У аккаунта уже есть пароль — его можно сменить.</source>
        <translation>The account already has a password. You can change it.</translation>
    </message>
    <message>
        <source>Эта версия Velmora устарела. Обновите приложение.</source>
        <translation>This version of Velmora is out of date. Please update the app.</translation>
    </message>
    <message>
        <source>Вход не завершился. Попробуйте ещё раз.</source>
        <translation>The sign-in did not finish. Please try again.</translation>
    </message>
    <message>
        <source>Вход через Telegram не завершён</source>
        <translation>Telegram sign-in not finished</translation>
    </message>
    <message>
        <source>Код из Telegram больше не действует. Нажмите кнопку Telegram ещё раз.</source>
        <translation>The code from Telegram is no longer valid. Press the Telegram button again.</translation>
    </message>
    <message>
        <source>Слишком много неверных кодов. Нажмите кнопку Telegram ещё раз — бот пришлёт новый код.</source>
        <translation>Too many wrong codes. Press the Telegram button again and the bot will send a new code.</translation>
    </message>
    <message>
        <source>Сервис входа сейчас недоступен. Попробуйте позже.</source>
        <translation>The sign-in service is unavailable right now. Please try again later.</translation>
    </message>
    <message>
        <source>На сервере закончилось место. Записи сохранены на этом устройстве.</source>
        <translation>The server is out of space. Your entries are saved on this device.</translation>
    </message>
    <message>
        <source>Сервер сейчас занят. Попробуйте через минуту.</source>
        <translation>The server is busy right now. Try again in a minute.</translation>
    </message>
    <message>
        <source>Вход не удался. Попробуйте ещё раз.</source>
        <translation>The sign-in failed. Please try again.</translation>
    </message>
    <message>
        <source>Не удалось сохранить вход на этом устройстве.</source>
        <translation>Could not keep you signed in on this device.</translation>
    </message>
    <message>
        <source>Не удалось завершить выход на этом устройстве. Попробуйте ещё раз.</source>
        <translation>Could not finish signing out on this device. Please try again.</translation>
    </message>
    <message>
        <source>Код отправлен на %1</source>
        <translation>Code sent to %1</translation>
    </message>
    <message>
        <source>Пароль изменён</source>
        <translation>Password changed</translation>
    </message>
    <message>
        <source>Неверный текущий пароль.</source>
        <translation>Wrong current password.</translation>
    </message>
    <message>
        <source>Проверьте код в письме.</source>
        <translation>Check the code in the e-mail.</translation>
    </message>
    <message>
        <source>Проверьте код в чате с ботом Velmora. Осталось попыток: %1.</source>
        <translation>Check the code in the chat with the Velmora bot. Attempts left: %1.</translation>
    </message>
    <message>
        <source>Вы вошли через Telegram</source>
        <translation>You signed in with Telegram</translation>
    </message>
    <message>
        <source>Вы вошли как %1</source>
        <translation>You signed in as %1</translation>
    </message>
    <message>
        <source>Подтвердите, что это вы</source>
        <translation>Confirm it is you</translation>
    </message>
    <message>
        <source>Продолжить</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Подтвердите, что это вы, чтобы изменить почту аккаунта.</source>
        <translation>Confirm it is you to change the account's e-mail.</translation>
    </message>
    <message>
        <source>Подтвердите, что это вы, чтобы создать пароль.</source>
        <translation>Confirm it is you to create a password.</translation>
    </message>
    <message>
        <source>Почта изменена</source>
        <translation>E-mail changed</translation>
    </message>
    <message>
        <source>Других устройств в аккаунте нет</source>
        <translation>No other devices in the account</translation>
    </message>
    <message>
        <source>Другие устройства вышли из аккаунта: %1</source>
        <translation>Other devices signed out of the account: %1</translation>
    </message>
    <message>
        <source>Аккаунт и все записи на сервере будут удалены навсегда. Записи на этом устройстве останутся.</source>
        <translation>The account and all entries on the server will be deleted for good. The entries on this device will stay.</translation>
    </message>
    <message>
        <source>Удалить аккаунт?</source>
        <translation>Delete the account?</translation>
    </message>
    <message>
        <source>Аккаунт не удалён</source>
        <translation>Account not deleted</translation>
    </message>
    <message>
        <source>Неверный пароль. Аккаунт не удалён.</source>
        <translation>Wrong password. The account was not deleted.</translation>
    </message>
    <message>
        <source>Аккаунт удалён. Записи остались на этом устройстве.</source>
        <translation>The account was deleted. Your entries stay on this device.</translation>
    </message>
    <message>
        <source>%1 привязан</source>
        <translation>%1 linked</translation>
    </message>
    <message>
        <source>%1 отвязан</source>
        <translation>%1 unlinked</translation>
    </message>
    <message>
        <source>Подтвердите, что это вы, чтобы привязать новый способ входа.</source>
        <translation>Confirm it is you to link a new sign-in method.</translation>
    </message>
    <message>
        <source>Подтвердите, что это вы, чтобы отвязать способ входа.</source>
        <translation>Confirm it is you to unlink a sign-in method.</translation>
    </message>
    <message>
        <source>Вход нужен для синхронизации записей между вашими устройствами.</source>
        <translation>Sign in to sync your entries between your devices.</translation>
    </message>
    <message>
        <source>Вложения</source>
        <translation>Attachments</translation>
    </message>
    <message>
        <source>Вложение удалено</source>
        <translation>Attachment deleted</translation>
    </message>
    <message>
        <source>Удалить вложение</source>
        <translation>Delete Attachment</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Слушать</source>
        <translation>Listen</translation>
    </message>
    <message>
        <source>Поделиться</source>
        <translation>Share</translation>
    </message>
    <message>
        <source>Расшифровка…</source>
        <translation>Transcribing…</translation>
    </message>
    <message>
        <source>Расшифровать ещё раз</source>
        <translation>Transcribe Again</translation>
    </message>
    <message>
        <source>Нет разрешения на распознавание речи</source>
        <translation>No permission for speech recognition</translation>
    </message>
    <message>
        <source>Загружаю распознавание речи…</source>
        <translation>Loading speech recognition…</translation>
    </message>
    <message>
        <source>Язык не поддерживается для расшифровки на этом устройстве</source>
        <translation>This language cannot be transcribed on this device</translation>
    </message>
    <message>
        <source>Нет сети: не удалось загрузить распознавание речи</source>
        <translation>No network: speech recognition could not be loaded</translation>
    </message>
    <message>
        <source>В записи не найдено слов</source>
        <translation>No words were found in the recording</translation>
    </message>
    <message>
        <source>Расшифровка недоступна</source>
        <translation>Transcription unavailable</translation>
    </message>
    <message>
        <source>Нет сети: файл ещё не загружен с другого устройства</source>
        <translation>No network: the file has not been downloaded from another device yet</translation>
    </message>
    <message>
        <source>Файл ещё не загружен с другого устройства</source>
        <translation>The file has not been downloaded from another device yet</translation>
    </message>
    <message>
        <source>Открыть в программе по умолчанию</source>
        <translation>Open in Default App</translation>
    </message>
    <message>
        <source>Показать в папке</source>
        <translation>Show in Folder</translation>
    </message>
    <message>
        <source>Копировать файл</source>
        <translation>Copy File</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Не удалось прочитать запись: сохранена её длина по таймеру</source>
        <translation>The recording could not be read: its length was taken from the timer</translation>
    </message>
    <message>
        <source>Отпустите, чтобы отменить</source>
        <translation>Release to cancel</translation>
    </message>
    <message>
        <source>Влево — отмена</source>
        <translation>Slide left to cancel</translation>
    </message>
    <message>
        <source>Привычка</source>
        <translation>Habit</translation>
    </message>
    <message>
        <source>Марафон</source>
        <translation>Challenge</translation>
    </message>
    <message>
        <source>Отказ</source>
        <translation>Quitting</translation>
    </message>
    <message>
        <source>Программа</source>
        <translation>Programme</translation>
    </message>
    <message>
        <source>День %1 из %2</source>
        <translation>Day %1 of %2</translation>
    </message>
    <message>
        <source>задачи %1 из %2</source>
        <translation>tasks %1 of %2</translation>
    </message>
    <message>
        <source>Сделано, отменить</source>
        <translation>Done, undo</translation>
    </message>
    <message>
        <source>Отметить</source>
        <translation>Mark</translation>
    </message>
    <message>
        <source>%1 из %2</source>
        <translation>%1 of %2</translation>
    </message>
    <message>
        <source>%n дн.</source>
        <comment>one</comment>
        <translation>%n day</translation>
    </message>
    <message>
        <source>%n дн.</source>
        <comment>other</comment>
        <translation>%n days</translation>
    </message>
    <message>
        <source>Держусь %n дн.</source>
        <comment>one</comment>
        <translation>Held for %n day</translation>
    </message>
    <message>
        <source>Держусь %n дн.</source>
        <comment>other</comment>
        <translation>Held for %n days</translation>
    </message>
    <message>
        <source>Держусь %1 из %n дн.</source>
        <comment>one</comment>
        <translation>Held for %1 of %n day</translation>
    </message>
    <message>
        <source>Держусь %1 из %n дн.</source>
        <comment>other</comment>
        <translation>Held for %1 of %n days</translation>
    </message>
    <message>
        <source>%1 из %n раз</source>
        <comment>one</comment>
        <translation>%1 of %n time</translation>
    </message>
    <message>
        <source>%1 из %n раз</source>
        <comment>other</comment>
        <translation>%1 of %n times</translation>
    </message>
    <message>
        <source>Серия %n дн.</source>
        <comment>one</comment>
        <translation>Streak of %n day</translation>
    </message>
    <message>
        <source>Серия %n дн.</source>
        <comment>other</comment>
        <translation>Streak of %n days</translation>
    </message>
    <message>
        <source>Держусь</source>
        <translation>Held</translation>
    </message>
    <message>
        <source>Цель</source>
        <translation>Goal</translation>
    </message>
    <message>
        <source>Серия</source>
        <translation>Streak</translation>
    </message>
    <message>
        <source>Всего выполнено</source>
        <translation>Done in total</translation>
    </message>
    <message>
        <source>день %1 из %2</source>
        <translation>day %1 of %2</translation>
    </message>
    <message>
        <source>день %1</source>
        <translation>day %1</translation>
    </message>
    <message>
        <source>Отметить выполнение</source>
        <translation>Mark as done</translation>
    </message>
    <message>
        <source>Выполнено за 5 недель: %n дн.</source>
        <comment>one</comment>
        <translation>Done in 5 weeks: %n day</translation>
    </message>
    <message>
        <source>Выполнено за 5 недель: %n дн.</source>
        <comment>other</comment>
        <translation>Done in 5 weeks: %n days</translation>
    </message>
    <message>
        <source>Новая привычка</source>
        <translation>New habit</translation>
    </message>
    <message>
        <source>Простое повторяющееся действие: зарядка, вода, чтение.</source>
        <translation>A simple repeated action: exercise, water, reading.</translation>
    </message>
    <message>
        <source>Привычка на заданное число дней: «30 дней отжиманий».</source>
        <translation>A habit for a set number of days: “30 days of push-ups”.</translation>
    </message>
    <message>
        <source>Отмечать ничего не нужно: дни идут сами, пока вы не отметите срыв.</source>
        <translation>Nothing to mark: the days count by themselves until you mark a relapse.</translation>
    </message>
    <message>
        <source>Большая цель с этапами и задачами на каждый день: изучение языка.</source>
        <translation>A big goal with stages and daily tasks: learning a language.</translation>
    </message>
    <message>
        <source>Этап %1</source>
        <translation>Stage %1</translation>
    </message>
    <message>
        <source>Без длительности</source>
        <translation>No duration</translation>
    </message>
    <message>
        <source>В архив</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>В архиве</source>
        <translation>Archived</translation>
    </message>
    <message>
        <source>Вернуть из архива</source>
        <translation>Restore from archive</translation>
    </message>
    <message>
        <source>Длина</source>
        <translation>Length</translation>
    </message>
    <message>
        <source>Длина марафона</source>
        <translation>Challenge length</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Добавить задачу</source>
        <translation>Add task</translation>
    </message>
    <message>
        <source>Добавить напоминание</source>
        <translation>Add reminder</translation>
    </message>
    <message>
        <source>Добавить этап</source>
        <translation>Add stage</translation>
    </message>
    <message>
        <source>Задача на сегодня</source>
        <translation>Task for today</translation>
    </message>
    <message>
        <source>Задача этапа на каждый день</source>
        <translation>Daily task of the stage</translation>
    </message>
    <message>
        <source>Задачи, которые идут всю программу: «повторить слова».</source>
        <translation>Tasks for the whole programme: “review words”.</translation>
    </message>
    <message>
        <source>Зарядка, марафон «30 дней», «без сахара» или программа изучения языка с этапами.</source>
        <translation>Exercise, a “30 days” challenge, “no sugar”, or a language programme with stages.</translation>
    </message>
    <message>
        <source>Зачем это, как делать</source>
        <translation>Why and how</translation>
    </message>
    <message>
        <source>Изменить…</source>
        <translation>Edit…</translation>
    </message>
    <message>
        <source>На сегодня</source>
        <translation>For today</translation>
    </message>
    <message>
        <source>Название этапа</source>
        <translation>Stage name</translation>
    </message>
    <message>
        <source>Название, например «Зарядка»</source>
        <translation>Name, for example “Exercise”</translation>
    </message>
    <message>
        <source>Например: 10 новых слов</source>
        <translation>For example: 10 new words</translation>
    </message>
    <message>
        <source>Не сегодня</source>
        <translation>Not today</translation>
    </message>
    <message>
        <source>Не указана</source>
        <translation>Not set</translation>
    </message>
    <message>
        <source>Ограничен по дням</source>
        <translation>Limited in days</translation>
    </message>
    <message>
        <source>Отменить срыв</source>
        <translation>Undo relapse</translation>
    </message>
    <message>
        <source>Пока нет привычек</source>
        <translation>No habits yet</translation>
    </message>
    <message>
        <source>Последние 5 недель</source>
        <translation>Last 5 weeks</translation>
    </message>
    <message>
        <source>Раз в день</source>
        <translation>Times a day</translation>
    </message>
    <message>
        <source>Сбросить отметку за сегодня</source>
        <translation>Clear today’s mark</translation>
    </message>
    <message>
        <source>Сегодня не по расписанию</source>
        <translation>Not scheduled today</translation>
    </message>
    <message>
        <source>Сорвался сегодня</source>
        <translation>Relapsed today</translation>
    </message>
    <message>
        <source>Только сегодня</source>
        <translation>Today only</translation>
    </message>
    <message>
        <source>Убрать задачу</source>
        <translation>Remove task</translation>
    </message>
    <message>
        <source>Уведомление придёт в эти часы в дни привычки, если она ещё не отмечена.</source>
        <translation>A notification comes at these times on the habit’s days if it is not marked yet.</translation>
    </message>
    <message>
        <source>Удалить привычку</source>
        <translation>Delete habit</translation>
    </message>
    <message>
        <source>Удалить привычку со всей историей?</source>
        <translation>Delete the habit with its whole history?</translation>
    </message>
    <message>
        <source>Удалить этап</source>
        <translation>Delete stage</translation>
    </message>
    <message>
        <source>Цель в днях</source>
        <translation>Goal in days</translation>
    </message>
    <message>
        <source>Этапы</source>
        <translation>Stages</translation>
    </message>
    <message>
        <source>Этапы идут друг за другом с даты начала. Задачу на один конкретный день можно добавить на экране привычки.</source>
        <translation>Stages follow one another from the start date. A task for one particular day can be added on the habit’s screen.</translation>
    </message>
    <message>
        <source>Будильник</source>
        <translation>Alarm</translation>
    </message>
    <message>
        <source>Голосовая заметка</source>
        <translation>Voice note</translation>
    </message>
    <message>
        <source>Нет доступа к микрофону.</source>
        <translation>No access to the microphone.</translation>
    </message>
    <message>
        <source>Это время сегодня уже прошло</source>
        <translation>This time has already passed today</translation>
    </message>
    <message>
        <source>Не удалось начать запись</source>
        <translation>Could not start recording</translation>
    </message>
    <message>
        <source>Без даты запись попадёт во Входящие заметкой</source>
        <translation>Without a date the entry goes to the Inbox as a note</translation>
    </message>
    <message>
        <source>Завтра</source>
        <translation>Tomorrow</translation>
    </message>
    <message>
        <source>Уведомление</source>
        <translation>Notification</translation>
    </message>
    <message>
        <source>Заметка во входящие</source>
        <translation>Note to the Inbox</translation>
    </message>
    <message>
        <source>Задача в календаре</source>
        <translation>Task in the calendar</translation>
    </message>
    <message>
        <source>Обычное уведомление</source>
        <translation>Regular notification</translation>
    </message>
    <message>
        <source>Звонить будильником</source>
        <translation>Ring as an alarm</translation>
    </message>
    <message>
        <source>Изменить заголовок…</source>
        <translation>Edit Title…</translation>
    </message>
    <message>
        <source>Убрать</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Убрать вложение</source>
        <translation>Remove Attachment</translation>
    </message>
    <message>
        <source>Голосовая запись</source>
        <translation>Voice note</translation>
    </message>
    <message>
        <source>Удерживайте, чтобы записать, отпустите, чтобы закончить</source>
        <translation>Hold to record, release to finish</translation>
    </message>
    <message>
        <source>Что записать? Например: завтра в 9 позвонить врачу</source>
        <translation>What to note? For example: call the doctor tomorrow at 9</translation>
    </message>
    <message>
        <source>Что записать?</source>
        <translation>What to note?</translation>
    </message>
    <message>
        <source>Прикрепить файл</source>
        <translation>Attach File</translation>
    </message>
    <message>
        <source>Прикрепить фото</source>
        <translation>Attach Photo</translation>
    </message>
    <message>
        <source>Понял так</source>
        <translation>Understood as</translation>
    </message>
    <message>
        <source>Добавляю вложение…</source>
        <translation>Adding attachment…</translation>
    </message>
    <message>
        <source>Важно (звонить будильником)</source>
        <translation>Important (ring as an alarm)</translation>
    </message>
    <message>
        <source>Перенести на завтра</source>
        <translation>Move to Tomorrow</translation>
    </message>
    <message>
        <source>Не сохранять запись?</source>
        <translation>Discard this entry?</translation>
    </message>
    <message>
        <source>Записано: %1, %2. Но будильники запрещены — придёт только уведомление.</source>
        <translation>Noted: %1, %2. But alarms are not allowed: only a notification will come.</translation>
    </message>
    <message>
        <source>Записано: %1, %2. Но уведомления выключены — напоминание не придёт.</source>
        <translation>Noted: %1, %2. But notifications are off: the reminder will not come.</translation>
    </message>
    <message>
        <source>Записано: %1, %2</source>
        <translation>Noted: %1, %2</translation>
    </message>
    <message>
        <source>Записано во Входящие: %1. Но уведомления выключены — напоминание не придёт.</source>
        <translation>Noted in the Inbox: %1. But notifications are off: the reminder will not come.</translation>
    </message>
    <message>
        <source>Записано во Входящие: %1</source>
        <translation>Noted in the Inbox: %1</translation>
    </message>
</context>
</TS>
