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
        <source>Не удалось проверить сертификат сервера. Данные не отправлены.</source>
        <translation>The server's certificate could not be verified. Nothing was sent.</translation>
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
        <source>Нет разрешения на уведомления. Его можно дать в Настройках.</source>
        <translation>Velmora is not allowed to send notifications. You can allow it in Settings.</translation>
    </message>
    <message>
        <source>Система не даёт поставить больше напоминаний. Остальные поставятся ближе к сроку.</source>
        <translation>The system will not take more reminders right now. The rest will be set closer to their time.</translation>
    </message>
    <message>
        <source>Не удалось поставить напоминание. Velmora попробует ещё раз.</source>
        <translation>Could not set the reminder. Velmora will try again.</translation>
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
        <translation>Check for updates…</translation>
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
        <source>Правка</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Повторить</source>
        <comment>edit</comment>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Вырезать</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Скопировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Вставить</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Выбрать всё</source>
        <translation>Select all</translation>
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
        <source>Сохранить изменения?</source>
        <translation>Save the changes?</translation>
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
        <translation>New entry…</translation>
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
        <translation>Voice note…</translation>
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
        <source>Отменить</source>
        <comment>recording</comment>
        <translation>Discard</translation>
    </message>
    <message>
        <source>Новая запись (Ctrl+N)</source>
        <translation>New entry (Ctrl+N)</translation>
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
        <translation>Manage lists</translation>
    </message>
    <message>
        <source>Запись не выбрана</source>
        <translation>No entry selected</translation>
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
        <translation>Entry properties</translation>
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
        <translation>System default</translation>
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
        <translation>Default snooze</translation>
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
        <translation>Evening review</translation>
    </message>
    <message>
        <source>Время разбора</source>
        <translation>Review time</translation>
    </message>
    <message>
        <source>Разрешить уведомления</source>
        <translation>Allow notifications</translation>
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
        <source>Файл %1 не используется: на его месте символьная ссылка.</source>
        <translation>The file %1 is not used: a symbolic link is in its place.</translation>
    </message>
    <message>
        <source>Файл %1 не используется: на его месте канал (FIFO).</source>
        <translation>The file %1 is not used: a FIFO is in its place.</translation>
    </message>
    <message>
        <source>Файл %1 не используется: на его месте папка.</source>
        <translation>The file %1 is not used: a folder is in its place.</translation>
    </message>
    <message>
        <source>Файл %1 не используется: это не обычный файл.</source>
        <translation>The file %1 is not used: it is not a regular file.</translation>
    </message>
    <message>
        <source>Файл %1 не используется: он слишком большой.</source>
        <translation>The file %1 is not used: it is too large.</translation>
    </message>
    <message>
        <source>Файл %1 не используется: нет доступа к нему.</source>
        <translation>The file %1 is not used: permission to read it is denied.</translation>
    </message>
    <message>
        <source>Изменения не сохраняются в файл %1: он принадлежит другому пользователю.</source>
        <translation>Changes are not saved to the file %1: it belongs to another user.</translation>
    </message>
    <message>
        <source>Изменения не сохраняются в файл %1: нет права на запись.</source>
        <translation>Changes are not saved to the file %1: permission to write it is denied.</translation>
    </message>
    <message>
        <source>Изменения не сохраняются в файл %1: его не удалось записать.</source>
        <translation>Changes are not saved to the file %1: it could not be written.</translation>
    </message>
    <message>
        <source>Сертификат сервера не проверен</source>
        <translation>Server certificate not verified</translation>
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
        <source>Когда</source>
        <comment>habit</comment>
        <translation>When</translation>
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
        <translation>Edit title…</translation>
    </message>
    <message>
        <source>Убрать</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Убрать вложение</source>
        <translation>Remove attachment</translation>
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
        <source>Слишком длинный текст: можно не больше %1 знаков</source>
        <translation>The text is too long: at most %1 characters</translation>
    </message>
    <message>
        <source>Что записать?</source>
        <translation>What to note?</translation>
    </message>
    <message>
        <source>Записать в Velmora</source>
        <translation>Add to Velmora</translation>
    </message>
    <message>
        <source>Напоминание ещё планируется — разрешения на уведомления не проверены.</source>
        <translation>The reminder is still being planned, so notification permissions were not checked.</translation>
    </message>
    <message>
        <source>Прикрепить файл</source>
        <translation>Attach file</translation>
    </message>
    <message>
        <source>Прикрепить фото</source>
        <translation>Attach photo</translation>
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
        <translation>Move to tomorrow</translation>
    </message>
    <message>
        <source>Не сохранять запись?</source>
        <translation>Discard this entry?</translation>
    </message>
    <message>
        <source>Сохранить запись?</source>
        <translation>Save this entry?</translation>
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
    <message>
        <source>Всё равно поставить сюда</source>
        <translation>Place it here anyway</translation>
    </message>
    <message>
        <source>Сделать рабочим</source>
        <translation>Make a working day</translation>
    </message>
    <message>
        <source>Меню дня</source>
        <translation>Day menu</translation>
    </message>
    <message>
        <source>Вперёд</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>Открыть день</source>
        <translation>Open day</translation>
    </message>
    <message>
        <source>Ничего не запланировано</source>
        <translation>Nothing planned</translation>
    </message>
    <message>
        <source>Выходной</source>
        <translation>Day off</translation>
    </message>
    <message>
        <source>свободно %1</source>
        <translation>free %1</translation>
    </message>
    <message>
        <source>Пустое время</source>
        <translation>Empty time</translation>
    </message>
    <message>
        <source>Нажмите, чтобы добавить задачу</source>
        <translation>Click to add a task</translation>
    </message>
    <message>
        <source>Записей: %n</source>
        <comment>one</comment>
        <translation>%n entry</translation>
    </message>
    <message>
        <source>Записей: %n</source>
        <comment>other</comment>
        <translation>%n entries</translation>
    </message>
    <message>
        <source>Ещё записей: %n</source>
        <comment>one</comment>
        <translation>%n more entry</translation>
    </message>
    <message>
        <source>Ещё записей: %n</source>
        <comment>other</comment>
        <translation>%n more entries</translation>
    </message>
    <message>
        <source>Аккаунт нужен, чтобы записи были одинаковыми на всех ваших устройствах.</source>
        <translation>An account keeps your entries the same on all your devices.</translation>
    </message>
    <message>
        <source>Войти по коду из письма</source>
        <translation>Sign in with a code by e-mail</translation>
    </message>
    <message>
        <source>Войти с паролем</source>
        <translation>Sign in with password</translation>
    </message>
    <message>
        <source>Вход</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>Действие</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>Забыли пароль?</source>
        <translation>Forgot password?</translation>
    </message>
    <message>
        <source>Изменить почту</source>
        <translation>Change e-mail</translation>
    </message>
    <message>
        <source>Код из письма</source>
        <translation>Code from the e-mail</translation>
    </message>
    <message>
        <source>Назад ко входу</source>
        <translation>Back to sign in</translation>
    </message>
    <message>
        <source>Отправили на %1. Письма нет — проверьте «Спам».</source>
        <translation>Sent to %1. No e-mail? Check your spam folder.</translation>
    </message>
    <message>
        <source>Отправить код ещё раз</source>
        <translation>Send the code again</translation>
    </message>
    <message>
        <source>Показать пароль</source>
        <translation>Show password</translation>
    </message>
    <message>
        <source>Скрыть пароль</source>
        <translation>Hide password</translation>
    </message>
    <message>
        <source>Почта</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>Пароль</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>Регистрация</source>
        <translation>Sign up</translation>
    </message>
    <message>
        <source>Войти</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>Вход в Velmora</source>
        <translation>Sign in to Velmora</translation>
    </message>
    <message>
        <source>Вход по коду</source>
        <translation>Sign in with a code</translation>
    </message>
    <message>
        <source>Получить код</source>
        <translation>Get code</translation>
    </message>
    <message>
        <source>Пришлём на почту код — по нему войдёте без пароля. Новый аккаунт так не создаётся.</source>
        <translation>We will e-mail you a code to sign in without a password. This does not create a new account.</translation>
    </message>
    <message>
        <source>Пришлём на почту код. После подтверждения Velmora сам придумает надёжный пароль и покажет его — его можно будет сменить.</source>
        <translation>We will e-mail you a code. Once you confirm it, Velmora makes up a strong password and shows it to you — you can change it later.</translation>
    </message>
    <message>
        <source>Пришлём на почту код. После подтверждения Velmora выдаст новый пароль, а другие устройства выйдут из аккаунта.</source>
        <translation>We will e-mail you a code. Once you confirm it, Velmora gives you a new password and your other devices are signed out.</translation>
    </message>
    <message>
        <source>Сброс пароля</source>
        <translation>Reset password</translation>
    </message>
    <message>
        <source>Сбросить пароль</source>
        <translation>Reset password</translation>
    </message>
    <message>
        <source>Создать аккаунт</source>
        <translation>Create account</translation>
    </message>
    <message>
        <source>Код из %n цифр</source>
        <comment>one</comment>
        <translation>%n-digit code</translation>
    </message>
    <message>
        <source>Код из %n цифр</source>
        <comment>other</comment>
        <translation>%n-digit code</translation>
    </message>
    <message>
        <source>Введите пароль аккаунта.</source>
        <translation>Enter your account password.</translation>
    </message>
    <message>
        <source>Подтвердить можно паролем или входом через Google или Telegram, но у аккаунта их нет.</source>
        <translation>You can confirm with a password or by signing in with Google or Telegram, but this account has none of them.</translation>
    </message>
    <message>
        <source>Войдите ещё раз способом, уже привязанным к аккаунту.</source>
        <translation>Sign in again with a method already linked to the account.</translation>
    </message>
    <message>
        <source>Подтвердить через %1</source>
        <translation>Confirm with %1</translation>
    </message>
    <message>
        <source>Войти через Apple</source>
        <translation>Sign in with Apple</translation>
    </message>
    <message>
        <source>Войти через Google</source>
        <translation>Sign in with Google</translation>
    </message>
    <message>
        <source>Войти через Telegram</source>
        <translation>Sign in with Telegram</translation>
    </message>
    <message>
        <source>Сменить почту</source>
        <translation>Change e-mail</translation>
    </message>
    <message>
        <source>Добавить почту</source>
        <translation>Add e-mail</translation>
    </message>
    <message>
        <source>Пришлём код на новый адрес. После подтверждения входите с новой почтой; старый адрес получит уведомление.</source>
        <translation>We will send a code to the new address. Once you confirm it, sign in with the new e-mail; the old address gets a notice.</translation>
    </message>
    <message>
        <source>С почтой в Velmora можно входить и без Telegram. Пришлём на неё код, а после подтверждения Velmora создаст пароль.</source>
        <translation>With an e-mail you can sign in to Velmora without Telegram too. We will send a code to it, and once you confirm it Velmora creates a password.</translation>
    </message>
    <message>
        <source>Мы отправили код из 6 цифр на %1. Письма нет — проверьте «Спам».</source>
        <translation>We sent a 6-digit code to %1. No e-mail? Check your spam folder.</translation>
    </message>
    <message>
        <source>Подтвердить</source>
        <translation>Confirm</translation>
    </message>
    <message>
        <source>Изменить адрес</source>
        <translation>Change address</translation>
    </message>
    <message>
        <source>Пароль скопирован</source>
        <translation>Password copied</translation>
    </message>
    <message>
        <source>Пароль скопирован — вставьте его в менеджер паролей</source>
        <translation>Password copied — paste it into your password manager</translation>
    </message>
    <message>
        <source>Скопировать пароль</source>
        <translation>Copy password</translation>
    </message>
    <message>
        <source>Сохранить в менеджер паролей</source>
        <translation>Save to password manager</translation>
    </message>
    <message>
        <source>Смена пароля</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>Текущий пароль</source>
        <translation>Current password</translation>
    </message>
    <message>
        <source>Новый пароль</source>
        <translation>New password</translation>
    </message>
    <message>
        <source>Не короче 8 символов. На других устройствах после смены нужно будет войти заново.</source>
        <translation>At least 8 characters. After the change you will need to sign in again on your other devices.</translation>
    </message>
    <message>
        <source>Сменить пароль</source>
        <translation>Change password</translation>
    </message>
    <message>
        <source>Подтвердите через Telegram</source>
        <translation>Confirm with Telegram</translation>
    </message>
    <message>
        <source>Введите код из Telegram</source>
        <translation>Enter the code from Telegram</translation>
    </message>
    <message>
        <source>Открыть Telegram ещё раз</source>
        <translation>Open Telegram again</translation>
    </message>
    <message>
        <source>Ваш пароль Velmora</source>
        <translation>Your Velmora password</translation>
    </message>
    <message>
        <source>Он показан один раз и отправлен вам письмом. Сохраните его — он нужен для входа на других устройствах. Сменить его можно в «Аккаунте».</source>
        <translation>It is shown only once and was sent to you by e-mail. Save it — you need it to sign in on other devices. You can change it under “Account”.</translation>
    </message>
    <message>
        <source>Добавить почту?</source>
        <translation>Add an e-mail?</translation>
    </message>
    <message>
        <source>Тогда в Velmora можно будет входить и по почте — например, на компьютере без Telegram. Это займёт минуту: код на почту, и Velmora создаст пароль.</source>
        <translation>Then you can also sign in to Velmora by e-mail — for example on a computer without Telegram. It takes a minute: a code by e-mail, and Velmora creates a password.</translation>
    </message>
    <message>
        <source>Бот Velmora прислал вам в Telegram код из %n цифр. Если Telegram не открылся или сообщения нет, откройте его ещё раз.</source>
        <comment>one</comment>
        <translation>The Velmora bot sent you a %n-digit code in Telegram. If Telegram did not open or there is no message, open it again.</translation>
    </message>
    <message>
        <source>Бот Velmora прислал вам в Telegram код из %n цифр. Если Telegram не открылся или сообщения нет, откройте его ещё раз.</source>
        <comment>other</comment>
        <translation>The Velmora bot sent you a %n-digit code in Telegram. If Telegram did not open or there is no message, open it again.</translation>
    </message>
    <message>
        <source>Войти в Velmora</source>
        <translation>Sign in to Velmora</translation>
    </message>
    <message>
        <source>Вход выполнен</source>
        <translation>Signed in</translation>
    </message>
    <message>
        <source>Почта, способы входа, синхронизация</source>
        <translation>E-mail, sign-in methods, sync</translation>
    </message>
    <message>
        <source>Вход через %1 пока недоступен</source>
        <translation>Sign in with %1 is not available yet</translation>
    </message>
    <message>
        <source>Вход через %1 не настроен</source>
        <translation>Sign in with %1 is not set up</translation>
    </message>
    <message>
        <source>В настройках Velmora не задан TavlinGoogleClientID. Пока войдите по почте или другим способом.</source>
        <translation>TavlinGoogleClientID is not set in Velmora's configuration. For now, sign in with email or another way.</translation>
    </message>
    <message>
        <source>Не удалось узнать у сервера, какие способы входа доступны. Проверьте интернет и попробуйте ещё раз.</source>
        <translation>Could not get the available sign-in methods from the server. Check your internet connection and try again.</translation>
    </message>
    <message>
        <source>Войдите по почте или другим способом. Этот способ входа появится позже.</source>
        <translation>Sign in with e-mail or another method. This sign-in method will come later.</translation>
    </message>
    <message>
        <source>Удаляет аккаунт и все ваши данные на сервере; подтвердите входом через Apple. Записи на этом устройстве останутся.</source>
        <translation>Deletes the account and all your data on the server; confirm by signing in with Apple. Entries on this device stay.</translation>
    </message>
    <message>
        <source>Удаляет аккаунт и все ваши данные на сервере. Записи на этом устройстве останутся.</source>
        <translation>Deletes the account and all your data on the server. Entries on this device stay.</translation>
    </message>
    <message>
        <source>Создать пароль</source>
        <translation>Create password</translation>
    </message>
    <message>
        <source>Не задан</source>
        <translation>Not set</translation>
    </message>
    <message>
        <source>Добавьте почту, чтобы входить в Velmora и без Telegram, например на компьютере.</source>
        <translation>Add an e-mail to sign in to Velmora without Telegram too, for example on a computer.</translation>
    </message>
    <message>
        <source>Пароля пока нет: вы входите через привязанный сервис или кодом из письма. С паролем можно входить по почте.</source>
        <translation>No password yet: you sign in with a linked service or a code by e-mail. With a password you can sign in with your e-mail.</translation>
    </message>
    <message>
        <source>Аккаунт Velmora</source>
        <translation>Velmora account</translation>
    </message>
    <message>
        <source>Сейчас…</source>
        <translation>Now…</translation>
    </message>
    <message>
        <source>Ещё не было</source>
        <translation>Not yet</translation>
    </message>
    <message>
        <source>или войдите через</source>
        <translation>or sign in with</translation>
    </message>
    <message>
        <source>Почта и пароль</source>
        <translation>E-mail and password</translation>
    </message>
    <message>
        <source>Способы входа</source>
        <translation>Sign-in methods</translation>
    </message>
    <message>
        <source>Отвязать</source>
        <translation>Unlink</translation>
    </message>
    <message>
        <source>Привязать %1</source>
        <translation>Link %1</translation>
    </message>
    <message>
        <source>Привяжите Google или Telegram, чтобы входить в этот аккаунт без пароля.</source>
        <translation>Link Google or Telegram to sign in to this account without a password.</translation>
    </message>
    <message>
        <source>Синхронизация</source>
        <translation>Sync</translation>
    </message>
    <message>
        <source>Последняя синхронизация</source>
        <translation>Last sync</translation>
    </message>
    <message>
        <source>Ждут отправки</source>
        <translation>Waiting to be sent</translation>
    </message>
    <message>
        <source>Синхронизировать сейчас</source>
        <translation>Sync now</translation>
    </message>
    <message>
        <source>Выйти на других устройствах</source>
        <translation>Sign out on other devices</translation>
    </message>
    <message>
        <source>Выйти</source>
        <translation>Sign out</translation>
    </message>
    <message>
        <source>После выхода записи остаются на этом устройстве, но перестают синхронизироваться.</source>
        <translation>After signing out your entries stay on this device but no longer sync.</translation>
    </message>
    <message>
        <source>Удалить аккаунт…</source>
        <translation>Delete account…</translation>
    </message>
    <message>
        <source>В этот аккаунт входят только через Apple, а здесь этот вход недоступен. Удалите аккаунт на iPhone или Mac: «Аккаунт» → «Удалить аккаунт…».</source>
        <translation>This account signs in only with Apple, which is not available here. Delete the account on an iPhone or Mac: “Account” → “Delete account…”.</translation>
    </message>
    <message>
        <source>Выйти на других устройствах?</source>
        <translation>Sign out on other devices?</translation>
    </message>
    <message>
        <source>Все остальные устройства выйдут из аккаунта сразу; записи на них останутся. Это устройство останется в аккаунте.</source>
        <translation>All your other devices are signed out at once; their entries stay. This device stays signed in.</translation>
    </message>
    <message>
        <source>Профиль</source>
        <translation>Profile</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Аккаунт и настройки</source>
        <translation>Account and settings</translation>
    </message>
    <message>
        <source>Сервер не принял изменений: %n. Они сохранены на этом устройстве.</source>
        <comment>one</comment>
        <translation>The server did not accept %n change. It is kept on this device.</translation>
    </message>
    <message>
        <source>Сервер не принял изменений: %n. Они сохранены на этом устройстве.</source>
        <comment>other</comment>
        <translation>The server did not accept %n changes. They are kept on this device.</translation>
    </message>
    <message>
        <source>Сервер не принял файлов: %n. Записи с ними отправятся, когда файлы удастся загрузить.</source>
        <comment>one</comment>
        <translation>The server did not accept %n file. Entries with it will be sent once it uploads.</translation>
    </message>
    <message>
        <source>Сервер не принял файлов: %n. Записи с ними отправятся, когда файлы удастся загрузить.</source>
        <comment>other</comment>
        <translation>The server did not accept %n files. Entries with them will be sent once they upload.</translation>
    </message>
    <message>
        <source>Сервер потерял часть данных. Синхронизация началась заново: записи этого устройства отправлены снова.</source>
        <translation>The server lost some of its data. Sync started over: this device's entries were sent again.</translation>
    </message>
    <message>
        <source>Адрес сервера в настройках не принят: нужен https или сервер на этом компьютере. Синхронизация выключена, пока адрес не исправлен.</source>
        <translation>The server address in the settings was refused: it must be https or a server on this computer. Sync is off until the address is corrected.</translation>
    </message>
    <message>
        <source>Прокси-сервер не пропускает связь с сервером: он просит имя и пароль (407). Записи с других устройств придут при следующей синхронизации.</source>
        <translation>The proxy does not let the connection to the server through: it asks for a user name and password (407). Entries from other devices will arrive with the next sync.</translation>
    </message>
    <message>
        <source>Прокси-сервер не пропускает связь с сервером (%1). Записи с других устройств придут при следующей синхронизации.</source>
        <translation>The proxy does not let the connection to the server through (%1). Entries from other devices will arrive with the next sync.</translation>
    </message>
    <message>
        <source>Прокси-сервер не пропускает связь с сервером: он просит имя и пароль (407).</source>
        <translation>The proxy does not let the connection to the server through: it asks for a user name and password (407).</translation>
    </message>
    <message>
        <source>Прокси-сервер не пропускает связь с сервером (%1).</source>
        <translation>The proxy does not let the connection to the server through (%1).</translation>
    </message>
    <message>
        <source>Программа не может устанавливать соединения. Причина записана в журнал.</source>
        <translation>The program cannot make connections. The reason is in the log.</translation>
    </message>
    <message>
        <source>Записи с других устройств придут, когда прокси-сервер пропустит связь с сервером.</source>
        <translation>Entries from other devices will arrive once the proxy lets the connection to the server through.</translation>
    </message>
    <message>
        <source>Записи с других устройств не придут, пока программа не может устанавливать соединения.</source>
        <translation>Entries from other devices cannot arrive while the program cannot make connections.</translation>
    </message>
    <message>
        <source>Связь с сервером есть: записи с других устройств появляются сразу.</source>
        <translation>Connected to the server: entries from other devices appear at once.</translation>
    </message>
    <message>
        <source>Записи с других устройств придут при следующей синхронизации.</source>
        <translation>Entries from other devices arrive with the next sync.</translation>
    </message>
    <message>
        <source>Начало: %1</source>
        <translation>Starts: %1</translation>
    </message>
    <message>
        <source>За 1 день</source>
        <translation>1 day before</translation>
    </message>
    <message>
        <source>За 1 час</source>
        <translation>1 hour before</translation>
    </message>
    <message>
        <source>В момент начала</source>
        <translation>At the start</translation>
    </message>
    <message>
        <source>За %1</source>
        <translation>%1 before</translation>
    </message>
    <message>
        <source>Через %1 после начала</source>
        <translation>%1 after the start</translation>
    </message>
    <message>
        <source>Через %1</source>
        <translation>In %1</translation>
    </message>
    <message>
        <source>✓ Уведомление поставлено на этом компьютере</source>
        <translation>✓ Notification set on this computer</translation>
    </message>
    <message>
        <source>Поставится ближе к сроку (откройте приложение за день)</source>
        <translation>Will be set closer to the time (open the app a day before)</translation>
    </message>
    <message>
        <source>День отмечен выходным — будильник снят</source>
        <translation>The day is marked as a day off — alarm removed</translation>
    </message>
    <message>
        <source>Не поставлен: нет разрешения на будильники</source>
        <translation>Not set: alarms are not allowed</translation>
    </message>
    <message>
        <source>Не поставлено: нет разрешения на уведомления</source>
        <translation>Not set: notifications are not allowed</translation>
    </message>
    <message>
        <source>Не поставлен: достигнут предел системы</source>
        <translation>Not set: the system limit was reached</translation>
    </message>
    <message>
        <source>Не удалось поставить — Velmora попробует ещё раз</source>
        <translation>Could not be set — Velmora will try again</translation>
    </message>
    <message>
        <source>Будильник прозвенел</source>
        <translation>The alarm rang</translation>
    </message>
    <message>
        <source>Важная запись ещё не дошла до iPhone</source>
        <translation>An important entry has not reached the iPhone yet</translation>
    </message>
    <message>
        <source>Важные записи ещё не дошли до iPhone: %1</source>
        <translation>Important entries have not reached the iPhone yet: %1</translation>
    </message>
    <message>
        <source>Будильник поставится, когда на iPhone откроют Velmora. До этого он не зазвонит на iPhone.</source>
        <translation>The alarm will be set when Velmora is opened on the iPhone. Until then it will not ring on the iPhone.</translation>
    </message>
    <message>
        <source>Уведомления выключены — напоминания не придут.</source>
        <translation>Notifications are off — reminders will not arrive.</translation>
    </message>
    <message>
        <source>Будильники запрещены — важные дела не зазвонят.</source>
        <translation>Alarms are not allowed — important entries will not ring.</translation>
    </message>
    <message>
        <source>Не удалось поставить напоминаний: %1. Подробности — в записи.</source>
        <translation>Reminders that could not be set: %1. Details are in the entry.</translation>
    </message>
    <message>
        <source>Когда приду: %1</source>
        <translation>When I arrive: %1</translation>
    </message>
    <message>
        <source>Когда уйду: %1</source>
        <translation>When I leave: %1</translation>
    </message>
    <message>
        <source>При подключении к CarPlay</source>
        <translation>When CarPlay connects</translation>
    </message>
    <message>
        <source>При отключении от CarPlay</source>
        <translation>When CarPlay disconnects</translation>
    </message>
    <message>
        <source>iPhone не смог поставить будильник</source>
        <translation>The iPhone could not set the alarm</translation>
    </message>
    <message>
        <source>iPhone не сообщает приложениям о подключении к CarPlay. Поэтому один раз нужны две автоматизации в «Командах», дальше всё работает само.</source>
        <translation>The iPhone does not tell apps when CarPlay connects. So two automations in Shortcuts are needed once; after that everything works by itself.</translation>
    </message>
    <message>
        <source>Адрес или название места</source>
        <translation>Address or place name</translation>
    </message>
    <message>
        <source>Адрес или своё название, например «Дом»</source>
        <translation>Address or your own name, such as “Home”</translation>
    </message>
    <message>
        <source>Будильник поставлен на iPhone</source>
        <translation>The alarm is set on the iPhone</translation>
    </message>
    <message>
        <source>В поиске наберите «Velmora» и выберите «CarPlay отключён» («Напоминания при отключении CarPlay»).</source>
        <translation>Search for “Velmora” and choose “CarPlay disconnected” (“Reminders when CarPlay disconnects”).</translation>
    </message>
    <message>
        <source>В поиске наберите «Velmora» и выберите «CarPlay подключён» («Напоминания при подключении CarPlay»).</source>
        <translation>Search for “Velmora” and choose “CarPlay connected” (“Reminders when CarPlay connects”).</translation>
    </message>
    <message>
        <source>Выберите «CarPlay», отметьте «Подключается», выберите «Немедленно» и нажмите «Далее».</source>
        <translation>Choose “CarPlay”, tick “Connects”, choose “Run Immediately” and tap “Next”.</translation>
    </message>
    <message>
        <source>Где я сейчас</source>
        <translation>Where I am now</translation>
    </message>
    <message>
        <source>Ещё не дошло до iPhone: там будильник не зазвонит, пока не откроют Velmora</source>
        <translation>Has not reached the iPhone yet: the alarm will not ring there until Velmora is opened on it</translation>
    </message>
    <message>
        <source>Как настроить CarPlay…</source>
        <translation>How to set up CarPlay…</translation>
    </message>
    <message>
        <source>Когда напомнить</source>
        <translation>When to remind</translation>
    </message>
    <message>
        <source>%1 км</source>
        <translation>%1 km</translation>
    </message>
    <message>
        <source>%1 м</source>
        <translation>%1 m</translation>
    </message>
    <message>
        <source>Место</source>
        <translation>Place</translation>
    </message>
    <message>
        <source>На iPhone не разрешены будильники для Velmora</source>
        <translation>Alarms are not allowed for Velmora on the iPhone</translation>
    </message>
    <message>
        <source>Нажмите «Готово».</source>
        <translation>Tap “Done”.</translation>
    </message>
    <message>
        <source>Напомнить в машине…</source>
        <translation>Remind in the car…</translation>
    </message>
    <message>
        <source>Напомнить по месту</source>
        <translation>Remind at a place</translation>
    </message>
    <message>
        <source>Напомнить по месту…</source>
        <translation>Remind at a place…</translation>
    </message>
    <message>
        <source>Уведомления можно снова включить кнопкой «Открыть настройки».</source>
        <translation>Notifications can be turned back on with “Open settings”.</translation>
    </message>
    <message>
        <source>Не выбирайте «Открыть приложение»: оно только откроет Velmora. Если Velmora в поиске нет, откройте Velmora один раз и вернитесь в «Команды».</source>
        <translation>Do not choose “Open App”: it only opens Velmora. If Velmora does not show up in the search, open Velmora once and come back to Shortcuts.</translation>
    </message>
    <message>
        <source>Откройте «Команды» → вкладка «Автоматизация» → «+».</source>
        <translation>Open Shortcuts → the Automation tab → “+”.</translation>
    </message>
    <message>
        <source>Открыть настройки</source>
        <translation>Open settings</translation>
    </message>
    <message>
        <source>Отложить</source>
        <translation>Snooze</translation>
    </message>
    <message>
        <source>Отложить ещё…</source>
        <translation>Snooze again…</translation>
    </message>
    <message>
        <source>Отметьте «Отключается», выберите «Немедленно» и нажмите «Далее».</source>
        <translation>Tick “Disconnects”, choose “Run Immediately” and tap “Next”.</translation>
    </message>
    <message>
        <source>Поиск</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Приду</source>
        <translation>Arrive</translation>
    </message>
    <message>
        <source>Радиус</source>
        <translation>Radius</translation>
    </message>
    <message>
        <source>Разрешите уведомления, чтобы напоминания приходили вовремя.</source>
        <translation>Allow notifications so that reminders arrive on time.</translation>
    </message>
    <message>
        <source>Разрешить</source>
        <translation>Allow</translation>
    </message>
    <message>
        <source>Снова «Автоматизация» → «+» → «CarPlay».</source>
        <translation>Again Automation → “+” → “CarPlay”.</translation>
    </message>
    <message>
        <source>Сработает на iPhone</source>
        <translation>Fires on the iPhone</translation>
    </message>
    <message>
        <source>Сработает на iPhone и на этом компьютере по команде «%1»</source>
        <translation>Fires on the iPhone and on this computer through the command “%1”</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Точная дата и время…</source>
        <translation>Exact date and time…</translation>
    </message>
    <message>
        <source>Уйду</source>
        <translation>Leave</translation>
    </message>
    <message>
        <source>Подключение</source>
        <translation>Connecting</translation>
    </message>
    <message>
        <source>Отключение</source>
        <translation>Disconnecting</translation>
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
        <translation>Delete attachment</translation>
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
        <translation>Transcribe again</translation>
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
        <translation>Open in default app</translation>
    </message>
    <message>
        <source>Показать в папке</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>Копировать файл</source>
        <translation>Copy file</translation>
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
        <source>Напомнить по месту или в машине</source>
        <translation>Remind at a place or in the car</translation>
    </message>
    <message>
        <source>По месту сработает на iPhone: на компьютере нет уведомлений по месту. В машине — на iPhone и на этом компьютере по командам «velmora car connect» и «velmora car disconnect».</source>
        <translation>Place reminders fire on the iPhone: this computer has no place notifications. Car reminders fire on the iPhone and on this computer through the commands “velmora car connect” and “velmora car disconnect”.</translation>
    </message>
    <message>
        <source>Уведомления для Velmora выключены: напоминание не появится.</source>
        <translation>Notifications are turned off for Velmora: no reminder will appear.</translation>
    </message>
    <message>
        <source>Почта, Google или Telegram</source>
        <translation>E-mail, Google or Telegram</translation>
    </message>
    <message>
        <source>Почта или Telegram</source>
        <translation>E-mail or Telegram</translation>
    </message>
    <message>
        <source>Привяжите Google, чтобы входить в этот аккаунт без пароля.</source>
        <translation>Link Google to sign in to this account without a password.</translation>
    </message>
    <message>
        <source>Привяжите Telegram, чтобы входить в этот аккаунт без пароля.</source>
        <translation>Link Telegram to sign in to this account without a password.</translation>
    </message>
    <message>
        <source>«Важно» на этом компьютере звонит будильником: панель поверх окон и звук, пока вы её не остановите или не отложите.</source>
        <translation>“Important” rings an alarm on this computer: a panel over your windows with a sound, until you stop or snooze it.</translation>
    </message>
    <message>
        <source>Velmora не ответила. Запись, возможно, сохранена — проверьте, прежде чем добавлять её снова.</source>
        <translation>Velmora did not answer. The entry may have been recorded: check before adding it again.</translation>
    </message>
    <message>
        <source>Velmora не ответила; команда, возможно, выполнена.</source>
        <translation>Velmora did not answer; the command may have been carried out.</translation>
    </message>
    <message>
        <source>Ничего не сделано: Velmora не запущена, а без экрана её не запустить (DISPLAY и WAYLAND_DISPLAY не заданы).</source>
        <translation>Nothing was done: Velmora is not running, and it cannot be started without a display (DISPLAY and WAYLAND_DISPLAY are not set).</translation>
    </message>
    <message>
        <source>Velmora запустилась для команды, но закрылась, не успев её принять; ничего не сделано.</source>
        <translation>Velmora was started for the command but ended before it could take it; nothing was done.</translation>
    </message>
    <message>
        <source>Velmora не запущена, и запустить её не удалось; ничего не сделано.</source>
        <translation>Velmora is not running and could not be started; nothing was done.</translation>
    </message>
    <message>
        <source>Velmora не приняла команду за %1 с; ничего не сделано.</source>
        <translation>Velmora did not take the command within %1 s; nothing was done.</translation>
    </message>
    <message>
        <source>Нет личной папки для связи с Velmora (%1); ничего не сделано.</source>
        <translation>No private folder to reach Velmora through (%1); nothing was done.</translation>
    </message>
    <message>
        <source>Нет личной папки для связи с Velmora (%1): другие запуски не дойдут до этого окна.</source>
        <translation>No private folder to reach Velmora through (%1): later starts will not reach this window.</translation>
    </message>
    <message>
        <source>Не удалось запустить %1: %2</source>
        <translation>Cannot start %1: %2</translation>
    </message>
    <message>
        <source>Нет экрана, чтобы открыть окно (DISPLAY и WAYLAND_DISPLAY не заданы; с QT_QPA_PLATFORM=offscreen Velmora работает без него).</source>
        <translation>No display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set; with QT_QPA_PLATFORM=offscreen Velmora runs without one).</translation>
    </message>
    <message>
        <source>Записи открыты в другой запущенной Velmora, а связаться с ней этот запуск не смог.</source>
        <translation>Your entries are open in another running Velmora, which this start could not reach.</translation>
    </message>
    <message>
        <source>Ничего не сделано: записи открыты в другой запущенной Velmora, а связаться с ней не удалось.</source>
        <translation>Nothing was done: your entries are open in another running Velmora, which could not be reached.</translation>
    </message>
    <message>
        <source>показать окно</source>
        <translation>show the window</translation>
    </message>
    <message>
        <source>перейти по ссылке tavlin: или velmora:</source>
        <translation>follow a tavlin: or velmora: link</translation>
    </message>
    <message>
        <source>начать новую запись</source>
        <translation>start a new entry</translation>
    </message>
    <message>
        <source>записать фразу (без неё — спросить её в окне)</source>
        <translation>add an entry from a phrase (none: ask for it in a window)</translation>
    </message>
    <message>
        <source>напомнить о записях, которые ждут машину</source>
        <translation>remind of the entries waiting for the car</translation>
    </message>
    <message>
        <source>запуститься без окна (так add и car запускают Velmora, когда она не запущена, и передают ей команду)</source>
        <translation>start without a window (add and car start Velmora so when it is not running, then hand it their command)</translation>
    </message>
    <message>
        <source>показать версию</source>
        <translation>print the version</translation>
    </message>
    <message>
        <source>показать эту справку</source>
        <translation>print this text</translation>
    </message>
    <message>
        <source>использование:</source>
        <translation>usage:</translation>
    </message>
    <message>
        <source>%1: нужно значение</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>неизвестный параметр %1</source>
        <translation>unknown option %1</translation>
    </message>
    <message>
        <source>open принимает одну ссылку</source>
        <translation>open takes one URL</translation>
    </message>
    <message>
        <source>new принимает только --mode</source>
        <translation>new takes no arguments besides --mode</translation>
    </message>
    <message>
        <source>--mode бывает text или voice, а не %1</source>
        <translation>--mode is text or voice, not %1</translation>
    </message>
    <message>
        <source>car принимает connect или disconnect</source>
        <translation>car takes connect or disconnect</translation>
    </message>
    <message>
        <source>неизвестная команда %1</source>
        <translation>unknown command %1</translation>
    </message>
    <message>
        <source>--mode относится только к new</source>
        <translation>--mode belongs to new</translation>
    </message>
    <message>
        <source>--background не принимает команду</source>
        <translation>--background takes no command</translation>
    </message>
</context>
</TS>
