<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="ru_RU">
<context>
    <name>Velmora</name>
    <message>
        <source>Каждые %n дней</source>
        <comment>one</comment>
        <translation>Каждый %n день</translation>
    </message>
    <message>
        <source>Каждые %n дней</source>
        <comment>few</comment>
        <translation>Каждые %n дня</translation>
    </message>
    <message>
        <source>Каждые %n дней</source>
        <comment>many</comment>
        <translation>Каждые %n дней</translation>
    </message>
    <message>
        <source>Каждые %n дней</source>
        <comment>other</comment>
        <translation>Каждые %n дня</translation>
    </message>
    <message>
        <source>Каждые %n недель</source>
        <comment>one</comment>
        <translation>Каждую %n неделю</translation>
    </message>
    <message>
        <source>Каждые %n недель</source>
        <comment>few</comment>
        <translation>Каждые %n недели</translation>
    </message>
    <message>
        <source>Каждые %n недель</source>
        <comment>many</comment>
        <translation>Каждые %n недель</translation>
    </message>
    <message>
        <source>Каждые %n недель</source>
        <comment>other</comment>
        <translation>Каждые %n недели</translation>
    </message>
    <message>
        <source>Каждые %n месяцев</source>
        <comment>one</comment>
        <translation>Каждый %n месяц</translation>
    </message>
    <message>
        <source>Каждые %n месяцев</source>
        <comment>few</comment>
        <translation>Каждые %n месяца</translation>
    </message>
    <message>
        <source>Каждые %n месяцев</source>
        <comment>many</comment>
        <translation>Каждые %n месяцев</translation>
    </message>
    <message>
        <source>Каждые %n месяцев</source>
        <comment>other</comment>
        <translation>Каждые %n месяца</translation>
    </message>
    <message>
        <source>Каждые %n лет</source>
        <comment>one</comment>
        <translation>Каждый %n год</translation>
    </message>
    <message>
        <source>Каждые %n лет</source>
        <comment>few</comment>
        <translation>Каждые %n года</translation>
    </message>
    <message>
        <source>Каждые %n лет</source>
        <comment>many</comment>
        <translation>Каждые %n лет</translation>
    </message>
    <message>
        <source>Каждые %n лет</source>
        <comment>other</comment>
        <translation>Каждые %n года</translation>
    </message>
    <message>
        <source>%n раз</source>
        <comment>one</comment>
        <translation>%n раз</translation>
    </message>
    <message>
        <source>%n раз</source>
        <comment>few</comment>
        <translation>%n раза</translation>
    </message>
    <message>
        <source>%n раз</source>
        <comment>many</comment>
        <translation>%n раз</translation>
    </message>
    <message>
        <source>%n раз</source>
        <comment>other</comment>
        <translation>%n раза</translation>
    </message>
    <message>
        <source>Разобрать %n записей</source>
        <comment>one</comment>
        <translation>Разобрать %n запись</translation>
    </message>
    <message>
        <source>Разобрать %n записей</source>
        <comment>few</comment>
        <translation>Разобрать %n записи</translation>
    </message>
    <message>
        <source>Разобрать %n записей</source>
        <comment>many</comment>
        <translation>Разобрать %n записей</translation>
    </message>
    <message>
        <source>Разобрать %n записей</source>
        <comment>other</comment>
        <translation>Разобрать %n записи</translation>
    </message>
    <message>
        <source>%n дн.</source>
        <comment>one</comment>
        <translation>%n дн.</translation>
    </message>
    <message>
        <source>%n дн.</source>
        <comment>few</comment>
        <translation>%n дн.</translation>
    </message>
    <message>
        <source>%n дн.</source>
        <comment>many</comment>
        <translation>%n дн.</translation>
    </message>
    <message>
        <source>%n дн.</source>
        <comment>other</comment>
        <translation>%n дн.</translation>
    </message>
    <message>
        <source>Держусь %n дн.</source>
        <comment>one</comment>
        <translation>Держусь %n дн.</translation>
    </message>
    <message>
        <source>Держусь %n дн.</source>
        <comment>few</comment>
        <translation>Держусь %n дн.</translation>
    </message>
    <message>
        <source>Держусь %n дн.</source>
        <comment>many</comment>
        <translation>Держусь %n дн.</translation>
    </message>
    <message>
        <source>Держусь %n дн.</source>
        <comment>other</comment>
        <translation>Держусь %n дн.</translation>
    </message>
    <message>
        <source>Держусь %1 из %n дн.</source>
        <comment>one</comment>
        <translation>Держусь %1 из %n дн.</translation>
    </message>
    <message>
        <source>Держусь %1 из %n дн.</source>
        <comment>few</comment>
        <translation>Держусь %1 из %n дн.</translation>
    </message>
    <message>
        <source>Держусь %1 из %n дн.</source>
        <comment>many</comment>
        <translation>Держусь %1 из %n дн.</translation>
    </message>
    <message>
        <source>Держусь %1 из %n дн.</source>
        <comment>other</comment>
        <translation>Держусь %1 из %n дн.</translation>
    </message>
    <message>
        <source>%1 из %n раз</source>
        <comment>one</comment>
        <translation>%1 из %n раза</translation>
    </message>
    <message>
        <source>%1 из %n раз</source>
        <comment>few</comment>
        <translation>%1 из %n раз</translation>
    </message>
    <message>
        <source>%1 из %n раз</source>
        <comment>many</comment>
        <translation>%1 из %n раз</translation>
    </message>
    <message>
        <source>%1 из %n раз</source>
        <comment>other</comment>
        <translation>%1 из %n раза</translation>
    </message>
    <message>
        <source>Серия %n дн.</source>
        <comment>one</comment>
        <translation>Серия %n дн.</translation>
    </message>
    <message>
        <source>Серия %n дн.</source>
        <comment>few</comment>
        <translation>Серия %n дн.</translation>
    </message>
    <message>
        <source>Серия %n дн.</source>
        <comment>many</comment>
        <translation>Серия %n дн.</translation>
    </message>
    <message>
        <source>Серия %n дн.</source>
        <comment>other</comment>
        <translation>Серия %n дн.</translation>
    </message>
    <message>
        <source>Выполнено за 5 недель: %n дн.</source>
        <comment>one</comment>
        <translation>Выполнено за 5 недель: %n дн.</translation>
    </message>
    <message>
        <source>Выполнено за 5 недель: %n дн.</source>
        <comment>few</comment>
        <translation>Выполнено за 5 недель: %n дн.</translation>
    </message>
    <message>
        <source>Выполнено за 5 недель: %n дн.</source>
        <comment>many</comment>
        <translation>Выполнено за 5 недель: %n дн.</translation>
    </message>
    <message>
        <source>Выполнено за 5 недель: %n дн.</source>
        <comment>other</comment>
        <translation>Выполнено за 5 недель: %n дн.</translation>
    </message>
</context>
</TS>
