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
        <source>Проверить обновления…</source>
        <translation>Check for Updates…</translation>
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
</context>
</TS>
