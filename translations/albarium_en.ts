<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>AboutUnit</name>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Версия: </source>
        <translation>Version: </translation>
    </message>
</context>
<context>
    <name>AccessImport</name>
    <message>
        <source>Папка для нового каталога ( Albarium.mdb )</source>
        <translation>Folder for the new catalogue ( Albarium.mdb )</translation>
    </message>
    <message>
        <source>Выбрать</source>
        <translation>Choose</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>В папке «%1» уже есть файл Albarium.mdb; он не будет заменён. Выберите другую папку.</source>
        <translation>The folder &apos;%1&apos; already holds a file Albarium.mdb; it will not be replaced. Choose another folder.</translation>
    </message>
    <message>
        <source>Перенос каталога Microsoft Access</source>
        <translation>Bringing over a Microsoft Access catalogue</translation>
    </message>
    <message>
        <source>Перенос прерывается…</source>
        <translation>Stopping the transfer…</translation>
    </message>
    <message>
        <source>Не удалось запустить программу переноса «%1».</source>
        <translation>Could not start the transfer program &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Программа переноса завершилась аварийно.</source>
        <translation>The transfer program crashed.</translation>
    </message>
    <message>
        <source>Не удалось перенести каталог Microsoft Access «%1»; новый каталог не создан.</source>
        <translation>Could not bring over the Microsoft Access catalogue &apos;%1&apos;; no new catalogue was made.</translation>
    </message>
    <message>
        <source>Перенос дисков из «%1»
в «%2»

Перенесено дисков: %3</source>
        <translation>Bringing discs over from &apos;%1&apos;
to &apos;%2&apos;

Discs brought over: %3</translation>
    </message>
    <message>
        <source> из %1</source>
        <translation> of %1</translation>
    </message>
    <message>
        <source>Файл «%1» — каталог Microsoft Access.
<byte value="xd"/>Перенести его диски в новый каталог? Файл «%2» уже есть и не будет заменён, поэтому затем выберите папку для нового каталога Albarium.mdb. Файл Access не изменится.</source>
        <translation>The file &apos;%1&apos; is a Microsoft Access catalogue.
<byte value="xd"/>Bring its discs over into a new catalogue? The file &apos;%2&apos; already exists and will not be replaced, so choose a folder for the new catalogue Albarium.mdb next. The Access file will not change.</translation>
    </message>
    <message>
        <source>Файл «%1» — каталог Microsoft Access.
<byte value="xd"/>Перенести его диски в новый каталог «%2»? Файл Access не изменится.</source>
        <translation>The file &apos;%1&apos; is a Microsoft Access catalogue.
<byte value="xd"/>Bring its discs over into the new catalogue &apos;%2&apos;? The Access file will not change.</translation>
    </message>
</context>
<context>
    <name>AccessReader</name>
    <message>
        <source>Файл «%1» — каталог Access 97 (Jet 3), тексты которого нельзя прочитать надёжно. Преобразуйте его в Access 2000 или новее в самом Access и повторите перенос.</source>
        <translation>The file &apos;%1&apos; is an Access 97 (Jet 3) catalogue, whose texts cannot be read reliably. Convert it to Access 2000 or later in Access itself and bring it over again.</translation>
    </message>
    <message>
        <source>Он слишком короткий для целого файла Access.</source>
        <translation>It is too short to be a whole Access file.</translation>
    </message>
    <message>
        <source>Файл «%1»: %2: текст содержит нулевой символ (U+0000). Каталог не может его хранить: база данных не определяет, что делать с таким текстом, а другие программы обрывают текст на нём. Уберите его в Access и повторите перенос.</source>
        <translation>File &apos;%1&apos;: %2: the text holds a null character (U+0000). The catalogue cannot keep it: the database does not say what to do with such a text, and other programs cut the text there. Remove it in Access and bring the file over again.</translation>
    </message>
    <message>
        <source>Файл «%1»: %2: текст содержит половину символа за пределами основной многоязычной плоскости (одиночный суррогат UTF-16), то есть не символ: текст обрезан посреди символа или файл повреждён. Исправьте текст в Access и повторите перенос.</source>
        <translation>File &apos;%1&apos;: %2: the text holds half of a character beyond the Basic Multilingual Plane (a lone UTF-16 surrogate), which is no character: the text was cut in the middle of a character or the file is damaged. Correct the text in Access and bring the file over again.</translation>
    </message>
    <message>
        <source>Последний символ текста неполон.</source>
        <translation>The last character of the text is incomplete.</translation>
    </message>
    <message>
        <source>Список его таблиц не читается.</source>
        <translation>Its list of tables cannot be read.</translation>
    </message>
    <message>
        <source>В таблице %1 файла «%2» нет поля %3.</source>
        <translation>Table %1 of the file &apos;%2&apos; has no field %3.</translation>
    </message>
    <message>
        <source>Поле %1 таблицы %2 файла «%3» имеет тип %4, а нужно %5.</source>
        <translation>Field %1 of table %2 of the file &apos;%3&apos; is of type %4, but %5 is needed.</translation>
    </message>
    <message>
        <source>целое число</source>
        <translation>integer</translation>
    </message>
    <message>
        <source>текст</source>
        <translation>text</translation>
    </message>
    <message>
        <source>Таблица %1 файла «%2» — ссылка на таблицу в другом файле Access. Перенесите тот файл.</source>
        <translation>Table %1 of the file &apos;%2&apos; is a link to a table in another Access file. Bring that file over.</translation>
    </message>
    <message>
        <source>В файле «%1» нет таблицы %2: это не каталог Velmora-Albarium.</source>
        <translation>The file &apos;%1&apos; has no table %2: it is not a Velmora-Albarium catalogue.</translation>
    </message>
    <message>
        <source>Описание таблицы не читается.</source>
        <translation>The table&apos;s description cannot be read.</translation>
    </message>
    <message>
        <source>, поле %1</source>
        <translation>, field %1</translation>
    </message>
    <message>
        <source>В таблице больше строк, чем она указывает (%1).</source>
        <translation>The table holds more rows than it states (%1).</translation>
    </message>
    <message>
        <source>Значение выходит за границы страницы.</source>
        <translation>A value runs past the end of its page.</translation>
    </message>
    <message>
        <source>Число хранится в неверном размере.</source>
        <translation>A number is stored in a wrong size.</translation>
    </message>
    <message>
        <source>Таблица указывает %1 строк, а прочитать удалось только %2.</source>
        <translation>The table states %1 rows, but only %2 could be read.</translation>
    </message>
    <message>
        <source>неизвестная версия Access (%1)</source>
        <translation>an unknown Access version (%1)</translation>
    </message>
    <message>
        <source>«%1» не существует.</source>
        <translation>&apos;%1&apos; does not exist.</translation>
    </message>
    <message>
        <source>Не удалось открыть «%1»: %2</source>
        <translation>Could not open &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>«%1» — %2, а не файл Access.</source>
        <translation>&apos;%1&apos; is %2, not an Access file.</translation>
    </message>
    <message>
        <source>«%1» — не файл Access, а база данных SQLite: каталог такого вида программа открывает сама (см. «albarium-db check»).</source>
        <translation>&apos;%1&apos; is not an Access file: it is an SQLite database, the kind of catalogue this program already opens (see &apos;albarium-db check&apos;).</translation>
    </message>
    <message>
        <source>Логический</source>
        <translation>Yes/No</translation>
    </message>
    <message>
        <source>Байт</source>
        <translation>Byte</translation>
    </message>
    <message>
        <source>Целое</source>
        <translation>Integer</translation>
    </message>
    <message>
        <source>Длинное целое</source>
        <translation>Long Integer</translation>
    </message>
    <message>
        <source>Денежный</source>
        <translation>Currency</translation>
    </message>
    <message>
        <source>Одинарное с плавающей точкой</source>
        <translation>Single</translation>
    </message>
    <message>
        <source>Двойное с плавающей точкой</source>
        <translation>Double</translation>
    </message>
    <message>
        <source>Дата/время</source>
        <translation>Date/Time</translation>
    </message>
    <message>
        <source>Двоичный</source>
        <translation>Binary</translation>
    </message>
    <message>
        <source>Текстовый</source>
        <translation>Text</translation>
    </message>
    <message>
        <source>Поле MEMO</source>
        <translation>Memo</translation>
    </message>
    <message>
        <source>Код репликации</source>
        <translation>Replication ID</translation>
    </message>
    <message>
        <source>Действительное</source>
        <translation>Decimal</translation>
    </message>
    <message>
        <source>тип %1</source>
        <translation>type %1</translation>
    </message>
</context>
<context>
    <name>AccessReaderProcess</name>
    <message>
        <source>Чтение файла дало неверные данные (%1).</source>
        <translation>Reading the file gave wrong data (%1).</translation>
    </message>
    <message>
        <source>Чтение файла завершилось сбоем.</source>
        <translation>Reading the file failed.</translation>
    </message>
    <message>
        <source>Чтение файла не завершилось.</source>
        <translation>Reading the file did not finish.</translation>
    </message>
    <message>
        <source>Из файла прочитано больше данных, чем он может хранить.</source>
        <translation>More data was read from the file than it can hold.</translation>
    </message>
    <message>
        <source>Чтение файла оборвалось.</source>
        <translation>Reading the file broke off.</translation>
    </message>
    <message>
        <source>Чтение файла остановилось: больше %1 с без ответа.</source>
        <translation>Reading the file stopped: no answer for more than %1 s.</translation>
    </message>
    <message>
        <source>Чтение файла заняло больше %1 МиБ памяти.</source>
        <translation>Reading the file took more than %1 MiB of memory.</translation>
    </message>
    <message>
        <source>Чтение файла заняло больше %1 с процессорного времени.</source>
        <translation>Reading the file took more than %1 s of processor time.</translation>
    </message>
    <message>
        <source>Чтение файла завершилось аварийно (сигнал %1).</source>
        <translation>Reading the file crashed (signal %1).</translation>
    </message>
    <message>
        <source>Не удалось создать канал: %1</source>
        <translation>Could not make a pipe: %1</translation>
    </message>
    <message>
        <source>Не удалось запустить чтение файла Access: %1</source>
        <translation>Could not start the Access reader: %1</translation>
    </message>
    <message>
        <source>нет плана чтения</source>
        <translation>the reading plan is missing</translation>
    </message>
    <message>
        <source>в плане чтения другое число таблиц</source>
        <translation>the reading plan has another number of tables</translation>
    </message>
    <message>
        <source>план чтения выходит за допустимые пределы</source>
        <translation>the reading plan is out of range</translation>
    </message>
    <message>
        <source>В файле Access больше нет таблиц для чтения.</source>
        <translation>The Access file has no more tables to read.</translation>
    </message>
    <message>
        <source>число строк не совпадает</source>
        <translation>the row count differs</translation>
    </message>
    <message>
        <source>ожидалась строка</source>
        <translation>a row is expected</translation>
    </message>
    <message>
        <source>строк больше, чем в таблице</source>
        <translation>more rows than the table holds</translation>
    </message>
    <message>
        <source>в строке другое число значений</source>
        <translation>a row has another number of values</translation>
    </message>
    <message>
        <source>значение искажено</source>
        <translation>a value is malformed</translation>
    </message>
    <message>
        <source>конец искажён</source>
        <translation>the end is malformed</translation>
    </message>
    <message>
        <source>Чтение файла дало неверные данные (искажённый отказ).</source>
        <translation>Reading the file gave wrong data (a malformed refusal).</translation>
    </message>
</context>
<context>
    <name>AccessRefusal</name>
    <message>
        <source>Файл «%1» повреждён или не является каталогом Microsoft Access</source>
        <translation>The file &apos;%1&apos; is damaged or is not a Microsoft Access catalogue</translation>
    </message>
    <message>
        <source> Восстановите файл в Access («Сжать и восстановить базу данных») и повторите перенос.</source>
        <translation> Repair the file in Access (&quot;Compact and Repair Database&quot;) and bring it over again.</translation>
    </message>
    <message>
        <source>таблица %1</source>
        <translation>table %1</translation>
    </message>
    <message>
        <source>, строка %1</source>
        <translation>, row %1</translation>
    </message>
</context>
<context>
    <name>BackupCommand</name>
    <message>
        <source>Каталог %1 скопирован в %2.</source>
        <translation>Copied %1 to %2.</translation>
    </message>
    <message>
        <source>Копию %1 сейчас делает другая программа; копия не сделана.</source>
        <translation>Another program is making a copy of %1 right now; none made.</translation>
    </message>
    <message>
        <source>%1 не изменился после последней копии %2; копия не сделана.</source>
        <translation>%1 has not changed since its newest copy %2; none made.</translation>
    </message>
    <message>
        <source>Сделана копия %1 (%2 байт), проверена.</source>
        <translation>Made %1 (%2 bytes), checked.</translation>
    </message>
    <message>
        <source>Удалена старая копия %1.</source>
        <translation>Removed the older copy %1.</translation>
    </message>
    <message>
        <source>Сейчас же делает проверенную страховую копию файла каталога CATALOGUE среди его копий или копирует CATALOGUE (файл или каталог на сервере) в новый файл TARGET.</source>
        <translation>Make a safety copy of the catalogue file CATALOGUE now, checked, among its copies; or copy CATALOGUE (a file or a server&apos;s) into the new file TARGET.</translation>
    </message>
    <message>
        <source>каталог (только читается)</source>
        <translation>the catalogue (only read)</translation>
    </message>
    <message>
        <source>новый файл для копии вместо папки копий</source>
        <translation>a new file to copy into, instead of the copies folder</translation>
    </message>
    <message>
        <source>только если каталог изменился после своей последней копии</source>
        <translation>only when the catalogue changed since its newest copy</translation>
    </message>
    <message>
        <source>TARGET должен быть файлом</source>
        <translation>TARGET must be a file</translation>
    </message>
    <message>
        <source>albarium-db backup: каталог на сервере копирует его администратор (pg_dump); чтобы скопировать его в файл, укажите TARGET.</source>
        <translation>albarium-db backup: a catalogue on a server is backed up by its administrator (pg_dump); to copy it into a file, give TARGET.</translation>
    </message>
</context>
<context>
    <name>BasefrEdit</name>
    <message>
        <source>заголовок</source>
        <translation>title</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
</context>
<context>
    <name>BasefrQuery</name>
    <message>
        <source>Заголовок</source>
        <translation>Title</translation>
    </message>
</context>
<context>
    <name>BasefrRoot</name>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CDfmList</name>
    <message>
        <source>Диски относящиеся к категории </source>
        <translation>Discs of the category </translation>
    </message>
    <message>
        <source>Программы</source>
        <translation>Programs</translation>
    </message>
    <message>
        <source>&quot;Программы&quot;</source>
        <translation>&quot;Programs&quot;</translation>
    </message>
    <message>
        <source>Игры</source>
        <translation>Games</translation>
    </message>
    <message>
        <source>&quot;Игры&quot;</source>
        <translation>&quot;Games&quot;</translation>
    </message>
    <message>
        <source>Музыка</source>
        <translation>Music</translation>
    </message>
    <message>
        <source>&quot;Музыка&quot;</source>
        <translation>&quot;Music&quot;</translation>
    </message>
    <message>
        <source>Видео / Графика</source>
        <translation>Video / Graphics</translation>
    </message>
    <message>
        <source>&quot;Видео/Графика&quot;</source>
        <translation>&quot;Video/Graphics&quot;</translation>
    </message>
    <message>
        <source>Другое ...</source>
        <translation>Other ...</translation>
    </message>
    <message>
        <source>Диски не относящиеся к другим категориям</source>
        <translation>Discs that belong to no other category</translation>
    </message>
    <message>
        <source>Все</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Все записи</source>
        <translation>All records</translation>
    </message>
    <message>
        <source>Добавить</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Добавить запись о диске</source>
        <translation>Add a disc</translation>
    </message>
    <message>
        <source>Изменить</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Изменить информацию о диске</source>
        <translation>Edit the disc&apos;s details</translation>
    </message>
    <message>
        <source>Удалить</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Удалить информацию о диске</source>
        <translation>Delete the disc&apos;s details</translation>
    </message>
    <message>
        <source>Вернуть удалённый диск</source>
        <translation>Bring back a deleted disc</translation>
    </message>
    <message>
        <source>Вернуть последний удалённый диск</source>
        <translation>Bring back the last deleted disc</translation>
    </message>
    <message>
        <source>Поиск</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Поиск по базе</source>
        <translation>Search the catalogue</translation>
    </message>
    <message>
        <source>Отчёт в Excel</source>
        <translation>Report to Excel</translation>
    </message>
    <message>
        <source>импортировать данные в Excel</source>
        <translation>export the data to Excel</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Сканировать диск…</source>
        <translation>Scan a disc…</translation>
    </message>
    <message>
        <source>Прочитать в каталог, что записано на диске, в папке или в образе диска</source>
        <translation>Read into the catalogue what is on a disc, in a folder or in a disc image</translation>
    </message>
    <message>
        <source>Найти файл…</source>
        <translation>Find a file…</translation>
    </message>
    <message>
        <source>Найти файл на любом диске каталога</source>
        <translation>Find a file on any disc of the catalogue</translation>
    </message>
    <message>
        <source>Восстановить из копии…</source>
        <translation>Restore from a copy…</translation>
    </message>
    <message>
        <source>Вернуть каталог к одной из его страховых копий</source>
        <translation>Take the catalogue back to one of its safety copies</translation>
    </message>
    <message>
        <source>Категории</source>
        <translation>Categories</translation>
    </message>
    <message>
        <source>Действия</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>Отчеты</source>
        <translation>Reports</translation>
    </message>
    <message>
        <source>Номер</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Наименование</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Категория</source>
        <translation>Category</translation>
    </message>
    <message>
        <source>Тип носителя</source>
        <translation>Media type</translation>
    </message>
    <message>
        <source>Список дисков</source>
        <translation>Disc list</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Общая информация</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Комментарии</source>
        <translation>Comments</translation>
    </message>
    <message>
        <source>Содержимое</source>
        <translation>Contents</translation>
    </message>
    <message>
        <source>Этого диска больше нет в каталоге: его удалила другая программа.
<byte value="xd"/>Список обновлён.</source>
        <translation>This disc is no longer in the catalogue: another program deleted it.
<byte value="xd"/>The list has been refreshed.</translation>
    </message>
    <message>
        <source>Этого диска больше нет в каталоге: его удалила другая программа.</source>
        <translation>This disc is no longer in the catalogue: another program deleted it.</translation>
    </message>
    <message>
        <source>Этого файла больше нет в содержимом диска: диск сканировали заново.</source>
        <translation>This file is no longer in the disc&apos;s contents: the disc was scanned again.</translation>
    </message>
    <message>
        <source>Результаты поиска</source>
        <translation>Search results</translation>
    </message>
    <message>
        <source>Данные не найдены</source>
        <translation>Nothing found</translation>
    </message>
    <message>
        <source>Сортировка</source>
        <translation>Sort</translation>
    </message>
    <message>
        <source>По столбцу «%1»</source>
        <translation>By the column &apos;%1&apos;</translation>
    </message>
    <message>
        <source>По возрастанию</source>
        <translation>Ascending</translation>
    </message>
    <message>
        <source>По убыванию</source>
        <translation>Descending</translation>
    </message>
    <message>
        <source>Без сортировки</source>
        <translation>Unsorted</translation>
    </message>
    <message>
        <source>Для отчёта не выбрана категория.</source>
        <translation>No category is chosen for the report.</translation>
    </message>
    <message>
        <source>Диск «%1 %2» уже сканирован %3: файлов %4, папок %5.
Сканировать его заново? Прежнее содержимое будет заменено.</source>
        <translation>Disc &quot;%1 %2&quot; was scanned on %3: %4 files, %5 folders.
Scan it again? What it held will be replaced.</translation>
    </message>
</context>
<context>
    <name>CatalogueCheck</name>
    <message>
        <source>Файл «%1» не является пригодным каталогом.</source>
        <translation>The file &apos;%1&apos; is not a usable catalogue.</translation>
    </message>
    <message>
        <source>Файл «%1» не является каталогом этой программы: в нём нет нужных таблиц или столбцов либо они устроены иначе.</source>
        <translation>The file &apos;%1&apos; is not a catalogue of this program: it lacks the tables or columns needed, or they are built differently.</translation>
    </message>
</context>
<context>
    <name>CatalogueCopy</name>
    <message>
        <source>Каталог «%1» нельзя скопировать, ничего не записано:
%2</source>
        <translation>The catalogue &apos;%1&apos; cannot be copied; nothing was written:
%2</translation>
    </message>
    <message>
        <source>Таблица «%1», запись %2, столбец «%3»</source>
        <translation>Table &apos;%1&apos;, record %2, column &apos;%3&apos;</translation>
    </message>
    <message>
        <source>%1: число %2 не умещается в 32 бита, а каталог %3 хранит только такие. Ничего не записано.</source>
        <translation>%1: the number %2 does not fit in 32 bits, and the catalogue %3 holds only such numbers. Nothing was written.</translation>
    </message>
    <message>
        <source>%1: текст из %2 знаков, а каталог %3 вмещает в этот столбец не больше %4. Ничего не записано.</source>
        <translation>%1: a text of %2 characters, but the catalogue %3 holds at most %4 in this column. Nothing was written.</translation>
    </message>
    <message numerus="yes">
        <source>В каталоге %1 уже %n дисков; он оставлен как был. Чтобы заменить его содержимое, добавьте --force.</source>
        <translation>
            <numerusform>The target %1 already holds %n disc; it is left untouched. Use --force to replace its contents.</numerusform>
            <numerusform>The target %1 already holds %n discs; it is left untouched. Use --force to replace its contents.</numerusform>
        </translation>
    </message>
    <message>
        <source>Таблица «%1»: прочитано строк: %2, а записано: %3; ничего не изменено.</source>
        <translation>Table &apos;%1&apos;: %2 rows were read but %3 written; nothing was changed.</translation>
    </message>
    <message>
        <source>Таблица «%1»: строка с номером %2 пришла изменённой; ничего не изменено.</source>
        <translation>Table &apos;%1&apos;: the row with id %2 arrived changed; nothing was changed.</translation>
    </message>
    <message>
        <source>Исходный каталог и новый — один и тот же каталог.</source>
        <translation>The source and the target are the same catalogue.</translation>
    </message>
</context>
<context>
    <name>CatalogueFile</name>
    <message>
        <source>Таблица «%1», запись %2, столбец «%3»</source>
        <translation>Table &apos;%1&apos;, record %2, column &apos;%3&apos;</translation>
    </message>
    <message>
        <source>%1: текст содержит нулевой байт (NUL, байт %2).</source>
        <translation>%1: the text holds a null byte (NUL, byte %2).</translation>
    </message>
    <message>
        <source>%1: текст не в кодировке UTF-8 (байт %2: 0x%3).</source>
        <translation>%1: the text is not in UTF-8 (byte %2: 0x%3).</translation>
    </message>
    <message>
        <source>Таблица «%1»: ещё %2 таких текстов.</source>
        <translation>Table &apos;%1&apos;: %2 more such texts.</translation>
    </message>
    <message>
        <source>Таблица «%1», столбец «%2» (ширина %3): текстов длиннее ширины — %4, первый в записи %5, длина самого длинного — %6. Каталог на сервере их не примет.</source>
        <translation>Table &apos;%1&apos;, column &apos;%2&apos; (width %3): texts longer than the width: %4, the first in record %5, the longest %6 long. A catalogue on a server will not take them.</translation>
    </message>
    <message>
        <source>Таблица «%1», столбец «%2»: номеров вне 32 бит — %3 (от %4 до %5). Окно программы и каталог на сервере не могут работать с такими номерами.</source>
        <translation>Table &apos;%1&apos;, column &apos;%2&apos;: numbers beyond 32 bits: %3 (from %4 to %5). The program&apos;s window and a catalogue on a server cannot work with such numbers.</translation>
    </message>
    <message>
        <source>тип INTEGER</source>
        <translation>an INTEGER type</translation>
    </message>
    <message>
        <source>текстовый тип, например VARCHAR или TEXT</source>
        <translation>a text type such as VARCHAR or TEXT</translation>
    </message>
    <message>
        <source>Столбцы «%1» не читаются: %2</source>
        <translation>The columns of &apos;%1&apos; cannot be read: %2</translation>
    </message>
    <message>
        <source>Столбец «%2» в «%1» объявлен как «%3»%4; нужен %5</source>
        <translation>&apos;%1&apos; column &apos;%2&apos; is declared as &apos;%3&apos;%4; it must be %5</translation>
    </message>
    <message>
        <source>, но не первичный ключ</source>
        <translation> without being the primary key</translation>
    </message>
    <message>
        <source>Значения «%1» не читаются: %2</source>
        <translation>The values of &apos;%1&apos; cannot be read: %2</translation>
    </message>
    <message>
        <source>%1 или больше строках</source>
        <translation>%1 or more rows</translation>
    </message>
    <message>
        <source>1 строке</source>
        <translation>1 row</translation>
    </message>
    <message>
        <source>%1 строках</source>
        <translation>%1 rows</translation>
    </message>
    <message>
        <source>Столбец «%2» в «%1» хранит значения вида %3 в %4; в нём могут быть только %5</source>
        <translation>&apos;%1&apos; column &apos;%2&apos; holds %3 values in %4; it may hold only %5</translation>
    </message>
    <message>
        <source>тексты</source>
        <translation>texts</translation>
    </message>
    <message>
        <source>байты</source>
        <translation>bytes</translation>
    </message>
    <message>
        <source>целые числа</source>
        <translation>whole numbers</translation>
    </message>
    <message>
        <source>Папки «%1» нет.</source>
        <translation>The folder &apos;%1&apos; does not exist.</translation>
    </message>
    <message>
        <source>Проверка целостности: %1</source>
        <translation>Integrity check: %1</translation>
    </message>
</context>
<context>
    <name>CatalogueSchema</name>
    <message>
        <source>Таблицы «%1» нет в описании каталога.</source>
        <translation>The catalogue&apos;s description has no table &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Столбца «%1» нет в таблице «%2» описания каталога.</source>
        <translation>The table &apos;%2&apos; of the catalogue&apos;s description has no column &apos;%1&apos;.</translation>
    </message>
</context>
<context>
    <name>CatalogueWriter</name>
    <message>
        <source>Не удалось записать каталог «%1».
<byte value="xd"/>%2</source>
        <translation>Could not write the catalogue &apos;%1&apos;.
<byte value="xd"/>%2</translation>
    </message>
    <message>
        <source>У строки нет значения %1.</source>
        <translation>The row has no value %1.</translation>
    </message>
    <message>
        <source>Значение %1 «%2» — не целое число.</source>
        <translation>The value %1 &apos;%2&apos; is not an integer.</translation>
    </message>
    <message>
        <source>%1 %2 встречается в таблице больше одного раза.</source>
        <translation>%1 %2 occurs more than once in the table.</translation>
    </message>
    <message>
        <source>Значения строки не подходят каталогу: %1</source>
        <translation>The row&apos;s values do not fit the catalogue: %1</translation>
    </message>
    <message>
        <source>В строке %1 таблицы «%2» значений %3 вместо %4.</source>
        <translation>Row %1 of table &apos;%2&apos; has %3 values instead of %4.</translation>
    </message>
</context>
<context>
    <name>ChoiceDBPathFM</name>
    <message>
        <source>Выбор пути к файлу базы данных ( Albarium.mdb )</source>
        <translation>Choosing the database file ( Albarium.mdb )</translation>
    </message>
    <message>
        <source>Сохранить и продолжить</source>
        <translation>Save and continue</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Создать каталог</source>
        <translation>Create a catalogue</translation>
    </message>
    <message>
        <source>Восстановить из копии…</source>
        <translation>Restore from a copy…</translation>
    </message>
    <message>
        <source>Файл «%1» не найден или это не обычный файл.</source>
        <translation>The file &apos;%1&apos; was not found or is not a regular file.</translation>
    </message>
    <message>
        <source>В папке «%1» уже есть файл Albarium.mdb; он не будет заменён. Файл выбран: нажмите «Сохранить и продолжить», чтобы открыть его.</source>
        <translation>The folder &apos;%1&apos; already holds a file Albarium.mdb; it will not be replaced. The file is selected: press &quot;Save and continue&quot; to open it.</translation>
    </message>
    <message>
        <source>В папку «%1» нельзя записать: у вас нет прав на запись в неё. Выберите другую папку.</source>
        <translation>The folder &apos;%1&apos; cannot be written to: you have no permission to write in it. Choose another folder.</translation>
    </message>
    <message>
        <source>Не удалось создать каталог «%1».</source>
        <translation>Could not create the catalogue &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Путь к базе данных не задан
<byte value="xd"/>либо задан неверно.Приложение будет закрыто.</source>
        <translation>The database path is not set
<byte value="xd"/>or is set wrongly.The application will be closed.</translation>
    </message>
    <message>
        <source>Все файлы (*.*)|*.*|База данных Access (*.mdb)|*.mdb</source>
        <translation>All files (*.*)|*.*|Access Data Base (*.mdb)|*.mdb</translation>
    </message>
    <message>
        <source>Файл «%1» выбрать нельзя: имя каталога должно быть в точности Albarium.mdb, с теми же заглавными и строчными буквами (такое имя, как у этого файла, бывает у копии из Windows, где буквы в именах не различаются). Переименуйте файл в Albarium.mdb и выберите его снова.</source>
        <translation>The file &apos;%1&apos; cannot be chosen: the catalogue&apos;s name must be exactly Albarium.mdb, with the same capital and small letters (a name like this file&apos;s comes with a copy from Windows, where letter case in names does not count). Rename the file to Albarium.mdb and choose it again.</translation>
    </message>
    <message>
        <source>Файл «%1» выбрать нельзя: каталог программы — это файл с именем Albarium.mdb. Выберите такой файл или создайте новый каталог.</source>
        <translation>The file &apos;%1&apos; cannot be chosen: the program&apos;s catalogue is a file named Albarium.mdb. Choose such a file or create a new catalogue.</translation>
    </message>
    <message>
        <source>Папки</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source>Диск</source>
        <translation>Drive</translation>
    </message>
    <message>
        <source>Файлы</source>
        <translation>Files</translation>
    </message>
    <message>
        <source>Тип файлов</source>
        <translation>Type of files</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>albarium-db %1: предупреждение: %2</source>
        <translation>albarium-db %1: warning: %2</translation>
    </message>
    <message>
        <source>Использование: albarium-db %1</source>
        <translation>Usage: albarium-db %1</translation>
    </message>
    <message>
        <source>Подробнее: «%1».</source>
        <translation>Try &apos;%1&apos; for more.</translation>
    </message>
    <message>
        <source>показать эту справку и выйти</source>
        <translation>show this help and exit</translation>
    </message>
    <message>
        <source>показать версию и выйти</source>
        <translation>show the version and exit</translation>
    </message>
    <message>
        <source>Код выхода: 0 — сделано, 1 — ошибка, 2 — неверный вызов.</source>
        <translation>Exit status: 0 done, 1 failed, 2 wrong usage.</translation>
    </message>
    <message>
        <source>--%1 указан больше одного раза</source>
        <translation>--%1 is given more than once</translation>
    </message>
    <message>
        <source>Аргументы:</source>
        <translation>Arguments:</translation>
    </message>
    <message>
        <source>Параметры:</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>лишний аргумент «%1»</source>
        <translation>unexpected argument &apos;%1&apos;</translation>
    </message>
    <message>
        <source>не указан %1</source>
        <translation>%1 is missing</translation>
    </message>
    <message>
        <source>%1 пуст</source>
        <translation>%1 is empty</translation>
    </message>
</context>
<context>
    <name>Connection</name>
    <message>
        <source>Каталог не открыт: программа не подключена к нему.</source>
        <translation>The catalogue is not open: the program is not connected to it.</translation>
    </message>
</context>
<context>
    <name>CopiesCommand</name>
    <message>
        <source>Страховые копии %1 в %2:</source>
        <translation>Safety copies of %1 in %2:</translation>
    </message>
    <message>
        <source>ПОВРЕЖДЕНА (%1)</source>
        <translation>DAMAGED (%1)</translation>
    </message>
    <message>
        <source>цела</source>
        <translation>ok</translation>
    </message>
    <message>
        <source>%1  %2 байт  дисков: %3  %4  %5</source>
        <translation>%1  %2 bytes  %3 discs  %4  %5</translation>
    </message>
    <message>
        <source>нет</source>
        <translation>none</translation>
    </message>
    <message>
        <source>Перечисляет страховые копии файла каталога CATALOGUE, от новых к старым: дата, размер, число дисков, цела ли копия.</source>
        <translation>List the safety copies of the catalogue file CATALOGUE, newest first: date, size, discs, damaged or not.</translation>
    </message>
    <message>
        <source>файл каталога</source>
        <translation>the catalogue file</translation>
    </message>
    <message>
        <source>albarium-db copies: у каталога на сервере нет страховых копий программы; копии хранит его администратор.</source>
        <translation>albarium-db copies: a catalogue on a server has no safety copies of the program&apos;s; its administrator keeps them.</translation>
    </message>
</context>
<context>
    <name>CopyCommand</name>
    <message>
        <source>Каталог %1 скопирован в %2.</source>
        <translation>Copied %1 to %2.</translation>
    </message>
    <message>
        <source>Он записан в настройки %1.</source>
        <translation>Registered it in %1.</translation>
    </message>
    <message>
        <source>Копирует весь каталог SOURCE в TARGET (файл или сервер, в любую сторону), сохраняя все номера записей.</source>
        <translation>Copy the whole catalogue SOURCE into TARGET (a file or a server, either way), keeping every id.</translation>
    </message>
    <message>
        <source>копируемый каталог (только читается)</source>
        <translation>the catalogue to copy (only read)</translation>
    </message>
    <message>
        <source>новый файл или пустая база данных либо каталог на сервере</source>
        <translation>a new file, or an empty database or catalogue on a server</translation>
    </message>
    <message>
        <source>заменить диски, которые есть в TARGET</source>
        <translation>replace the discs TARGET holds</translation>
    </message>
    <message>
        <source>запомнить TARGET как каталог, который открывает программа</source>
        <translation>store TARGET as the catalogue the program opens</translation>
    </message>
    <message>
        <source>%1: скопировано строк: %2; новые строки получат номера с %3.</source>
        <translation>%1: %2 rows copied; new rows will be numbered from %3.</translation>
    </message>
</context>
<context>
    <name>CopyPathAction</name>
    <message>
        <source>Копировать путь</source>
        <translation>Copy path</translation>
    </message>
</context>
<context>
    <name>CopyRestore</name>
    <message>
        <source>Каталог «%1» не восстановлен: текущий файл не удалось отложить как «%2» (%3). Ничего не изменено.</source>
        <translation>The catalogue &apos;%1&apos; was not restored: the current file could not be set aside as &apos;%2&apos; (%3). Nothing was changed.</translation>
    </message>
    <message>
        <source>Копия «%1» повреждена (%2); из неё каталог не восстанавливается. Выберите другую копию.</source>
        <translation>The copy &apos;%1&apos; is damaged (%2); the catalogue is not restored from it. Choose another copy.</translation>
    </message>
</context>
<context>
    <name>CreateCommand</name>
    <message>
        <source>%1: предупреждение: %2</source>
        <translation>%1: warning: %2</translation>
    </message>
    <message>
        <source>Он записан в настройки %1.</source>
        <translation>Registered it in %1.</translation>
    </message>
    <message>
        <source>%1: пригодный каталог.</source>
        <translation>%1: a usable catalogue.</translation>
    </message>
    <message numerus="yes">
        <source>Создан каталог %1 с %n дисками.</source>
        <translation>
            <numerusform>Created %1 with %n disc.</numerusform>
            <numerusform>Created %1 with %n discs.</numerusform>
        </translation>
    </message>
    <message>
        <source>Создаёт новый пустой каталог PATH (существующий файл не перезаписывается).</source>
        <translation>Make a new, empty catalogue at PATH (never overwrites a file).</translation>
    </message>
    <message>
        <source>файл нового каталога</source>
        <translation>the new catalogue file</translation>
    </message>
    <message>
        <source>добавить N дисков-образцов</source>
        <translation>add N sample discs</translation>
    </message>
    <message>
        <source>запомнить PATH как каталог, который открывает программа</source>
        <translation>store PATH as the catalogue the program opens</translation>
    </message>
    <message>
        <source>для --sample нужно число дисков</source>
        <translation>--sample needs a number of discs</translation>
    </message>
    <message>
        <source>Сообщает, пригоден ли каталог PATH (код выхода 0), или почему нет (1).</source>
        <translation>Say whether PATH is a usable catalogue (exit status 0) or why not (1).</translation>
    </message>
    <message>
        <source>проверяемый файл каталога</source>
        <translation>the catalogue file to check</translation>
    </message>
</context>
<context>
    <name>DBControls</name>
    <message>
        <source>В поле помещается не больше %1 символов. Текст не изменён.</source>
        <translation>The field holds at most %1 characters. The text was not changed.</translation>
    </message>
</context>
<context>
    <name>DataSet</name>
    <message>
        <source>Диск не сохранён: другой пользователь изменил или удалил его запись. Введённое осталось в редакторе.</source>
        <translation>The disc was not saved: another user changed or deleted its record. What you entered is still in the editor.</translation>
    </message>
    <message>
        <source>Сервер каталога «%1» всё ещё недоступен: неизвестно, сохранён ли диск при прошлой попытке. Повторите, когда сервер заработает; дважды диск не сохранится.</source>
        <translation>The catalogue&apos;s server &apos;%1&apos; is still unreachable: it is not known whether the disc was saved at the last attempt. Try again once the server is back; the disc will not be saved twice.</translation>
    </message>
    <message>
        <source>Связь с сервером каталога «%1» восстановлена. Программа проверила прошлую попытку: диск сохранён. Второй раз он не сохраняется.</source>
        <translation>The connection to the catalogue&apos;s server &apos;%1&apos; is back. The program checked the last attempt: the disc was saved. It is not saved a second time.</translation>
    </message>
</context>
<context>
    <name>DataSize</name>
    <message numerus="yes">
        <source>%1 байт</source>
        <translation>
            <numerusform>%1 byte</numerusform>
            <numerusform>%1 bytes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DeletedDiscs</name>
    <message>
        <source>без номера и названия</source>
        <translation>without number and name</translation>
    </message>
    <message>
        <source>Нет удалённых дисков, которые можно вернуть.</source>
        <translation>There are no deleted discs to bring back.</translation>
    </message>
    <message>
        <source>Удалённый диск %1 нельзя вернуть: </source>
        <translation>The deleted disc %1 cannot be brought back: </translation>
    </message>
    <message>
        <source>его код %1 уже занят другим диском, который добавила другая программа.</source>
        <translation>its key %1 is taken by another disc that another program added.</translation>
    </message>
    <message>
        <source>его категории больше нет в каталоге.</source>
        <translation>its category is no longer in the catalogue.</translation>
    </message>
    <message>
        <source>его типа носителя больше нет в каталоге.</source>
        <translation>its media type is no longer in the catalogue.</translation>
    </message>
</context>
<context>
    <name>DiscContents</name>
    <message>
        <source>Содержимое дисков нельзя записать в каталог «%1»: его таблиц для содержимого ещё нет, а добавить их не удалось.
<byte value="xd"/>%2</source>
        <translation>Disc contents cannot be written to the catalogue &apos;%1&apos;: it has no tables for contents yet, and they could not be added.
<byte value="xd"/>%2</translation>
    </message>
    <message>
        <source>Таблица «%1»: записей дисков, которых нет в каталоге, — %2.</source>
        <translation>Table &apos;%1&apos;: records of discs that are not in the catalogue: %2.</translation>
    </message>
    <message>
        <source>Таблица «DiscFile»: записей, чьей папки нет, — %1.</source>
        <translation>Table &apos;DiscFile&apos;: records whose folder is missing: %1.</translation>
    </message>
    <message>
        <source>Таблица «DiscFile»: дисков с содержимым, но без записи о сканировании, — %1.</source>
        <translation>Table &apos;DiscFile&apos;: discs with contents but no scan record: %1.</translation>
    </message>
    <message>
        <source>Диск %1: при сканировании найдено файлов %2 и папок %3, а в каталоге их %4 и %5.</source>
        <translation>Disc %1: the scan found %2 files and %3 folders, but the catalogue holds %4 and %5.</translation>
    </message>
    <message>
        <source>Диска с номером записи %1 нет в каталоге «%2»: он удалён.</source>
        <translation>There is no disc with record number %1 in the catalogue &apos;%2&apos;: it was deleted.</translation>
    </message>
    <message>
        <source>Запись %1 содержимого диска пришла не по порядку.</source>
        <translation>Record %1 of the disc contents came out of order.</translation>
    </message>
</context>
<context>
    <name>DiscContentsModel</name>
    <message>
        <source>Имя</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Изменён</source>
        <translation>Modified</translation>
    </message>
</context>
<context>
    <name>DiscContentsPage</name>
    <message>
        <source>из образа «%1»</source>
        <translation>from the image &apos;%1&apos;</translation>
    </message>
    <message>
        <source>из папки «%1»</source>
        <translation>from the folder &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Метка «%1», сканирован %2 %3. Файлов: %4, папок: %5, всего %6; не прочитано: %7.</source>
        <translation>Label &apos;%1&apos;, scanned %2 %3. Files: %4, folders: %5, %6 in all; unread: %7.</translation>
    </message>
    <message>
        <source>Сведения о сканировании диска</source>
        <translation>About the disc&apos;s scan</translation>
    </message>
    <message>
        <source>Содержимое диска</source>
        <translation>Disc contents</translation>
    </message>
    <message>
        <source>Диск не сканирован.</source>
        <translation>The disc has not been scanned.</translation>
    </message>
</context>
<context>
    <name>DiscFilterBar</name>
    <message>
        <source>Фильтр</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>Фильтр списка дисков</source>
        <translation>Filter of the disc list</translation>
    </message>
    <message>
        <source>Показать диски, в номере, названии, типе носителя или комментарии которых есть все введённые слова (Ctrl+L)</source>
        <translation>Show the discs whose number, name, media type or comment holds every word typed (Ctrl+L)</translation>
    </message>
    <message>
        <source> из </source>
        <translation> of </translation>
    </message>
    <message>
        <source>Показано дисков: </source>
        <translation>Discs shown: </translation>
    </message>
</context>
<context>
    <name>DiscScanRun</name>
    <message>
        <source>Сканирование «%1»

Прочитано записей: %2
Папка: %3</source>
        <translation>Scanning &apos;%1&apos;

Entries read: %2
Folder: %3</translation>
    </message>
    <message>
        <source>Сканирование диска</source>
        <translation>Scanning a disc</translation>
    </message>
    <message>
        <source>Сканирование прерывается…</source>
        <translation>Stopping the scan…</translation>
    </message>
    <message>
        <source>Не удалось запустить программу сканирования «%1».
<byte value="xd"/>%2</source>
        <translation>Could not start the scanning program &apos;%1&apos;.
<byte value="xd"/>%2</translation>
    </message>
    <message>
        <source>Сканирование «%1» не удалось: программа сканирования завершилась аварийно. Прежнее содержимое диска сохранено.</source>
        <translation>Scanning &apos;%1&apos; failed: the scanning program crashed. The disc&apos;s previous contents are kept.</translation>
    </message>
</context>
<context>
    <name>DiscanaFREdit</name>
    <message>
        <source>Диск</source>
        <translation>Disc</translation>
    </message>
    <message>
        <source>Номер</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Категория</source>
        <translation>Category</translation>
    </message>
    <message>
        <source>Тип</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>Общая информация</source>
        <translation>General</translation>
    </message>
    <message>
        <source>Комментарии</source>
        <translation>Comments</translation>
    </message>
    <message>
        <source>Диск не сохранён: укажите его номер или название.</source>
        <translation>The disc was not saved: give its number or name.</translation>
    </message>
</context>
<context>
    <name>DiscanaFrSerch</name>
    <message>
        <source>Поиск</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>Найти</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>Найти по заданному условию</source>
        <translation>Find by the given condition</translation>
    </message>
    <message>
        <source>Номер</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Поиск производится по ВСЕМ категориям</source>
        <translation>The search covers ALL categories</translation>
    </message>
    <message>
        <source>Комментарий</source>
        <translation>Comment</translation>
    </message>
</context>
<context>
    <name>DiscanafrReport</name>
    <message>
        <source>Отчёт</source>
        <translation>Report</translation>
    </message>
    <message>
        <source>Создать</source>
        <translation>Create</translation>
    </message>
    <message>
        <source>Все записи</source>
        <translation>All records</translation>
    </message>
    <message>
        <source>Категория</source>
        <translation>Category</translation>
    </message>
    <message>
        <source>Без учёта фильтра списка.</source>
        <translation>The list&apos;s filter is not applied.</translation>
    </message>
</context>
<context>
    <name>Engine</name>
    <message>
        <source>Нет «%1»: %2</source>
        <translation>&apos;%1&apos; is missing: %2</translation>
    </message>
    <message>
        <source>В «%1» нет столбца «%2»</source>
        <translation>&apos;%1&apos; has no column &apos;%2&apos;</translation>
    </message>
</context>
<context>
    <name>EngineError</name>
    <message>
        <source>Каталог «%1» занят другой программой. Закройте её или подождите и повторите действие.</source>
        <translation>The catalogue &apos;%1&apos; is in use by another program. Close it, or wait, and try again.</translation>
    </message>
    <message>
        <source>Не удалось записать в каталог «%1»: диск заполнен. Освободите место на диске и повторите действие.</source>
        <translation>Could not write to the catalogue &apos;%1&apos;: the disk is full. Free some space on the disk and try again.</translation>
    </message>
    <message>
        <source>Каталог «%1» нельзя изменить: файл доступен только для чтения или был заменён другим файлом. Перезапустите программу.</source>
        <translation>The catalogue &apos;%1&apos; cannot be changed: the file is read-only or was replaced by another file. Restart the program.</translation>
    </message>
    <message>
        <source>Не удалось открыть файл каталога «%1». Проверьте, что файл и его папка существуют и доступны.</source>
        <translation>Could not open the catalogue file &apos;%1&apos;. Check that the file and its folder exist and can be reached.</translation>
    </message>
    <message>
        <source>Путь к файлу каталога «%1» слишком длинный для ядра базы данных. Перенесите каталог в папку с более коротким путём.</source>
        <translation>The path of the catalogue file &apos;%1&apos; is too long for the database engine. Move the catalogue to a folder with a shorter path.</translation>
    </message>
    <message>
        <source>Файл каталога «%1» повреждён. Программа больше ничего в него не записывает. Проверить файл можно командой albarium-db check в терминале.</source>
        <translation>The catalogue file &apos;%1&apos; is damaged. The program writes nothing more to it. The file can be checked with the command albarium-db check in a terminal.</translation>
    </message>
    <message>
        <source>Файл «%1» не является каталогом или повреждён.</source>
        <translation>The file &apos;%1&apos; is not a catalogue or is damaged.</translation>
    </message>
    <message>
        <source>Этому пользователю не разрешено изменять каталог «%1». Список, поиск и отчёт доступны; изменения не сохранены.</source>
        <translation>This user may not change the catalogue &apos;%1&apos;. The list, search and report are available; the changes were not saved.</translation>
    </message>
    <message>
        <source>Связь с сервером каталога «%1» прервалась. Повторите действие: программа подключится снова, несохранённые изменения остались на экране.</source>
        <translation>The connection to the server of the catalogue &apos;%1&apos; was lost. Try again: the program will connect again; unsaved changes are still on the screen.</translation>
    </message>
    <message>
        <source>Сервер каталога «%1» не ответил вовремя. Проверьте, что сервер работает, и повторите действие: программа подключится снова, несохранённые изменения остались на экране.</source>
        <translation>The server of the catalogue &apos;%1&apos; did not answer in time. Check that the server is running and try again: the program will connect again; unsaved changes are still on the screen.</translation>
    </message>
    <message>
        <source>Сервер каталога «%1» недоступен: адрес не найден или сеть не отвечает. Проверьте адрес сервера и сеть.</source>
        <translation>The server of the catalogue &apos;%1&apos; cannot be reached: the address was not found or the network does not answer. Check the server&apos;s address and the network.</translation>
    </message>
    <message>
        <source>Сервер каталога «%1» не принимает подключения: он не запущен или ждёт их по другому адресу. Запустите сервер или проверьте адрес.</source>
        <translation>The server of the catalogue &apos;%1&apos; does not accept connections: it is not running or listens at another address. Start the server or check the address.</translation>
    </message>
    <message>
        <source>Не удалось установить защищённое соединение с сервером каталога «%1». Проверьте настройки шифрования (sslmode) и сертификаты.</source>
        <translation>Could not set up a secure connection to the server of the catalogue &apos;%1&apos;. Check the encryption settings (sslmode) and the certificates.</translation>
    </message>
    <message>
        <source>Сервер каталога «%1» не принял вход. Проверьте имя пользователя и пароль в файле ~/.pgpass или в файле служб PostgreSQL.</source>
        <translation>The server of the catalogue &apos;%1&apos; refused the login. Check the user name and the password in the file ~/.pgpass or in PostgreSQL&apos;s service file.</translation>
    </message>
    <message>
        <source>Сервер каталога «%1» принял вход, но не открыл базу данных каталога: её нет или подключения к ней сейчас закрыты. Обратитесь к администратору сервера.</source>
        <translation>The server of the catalogue &apos;%1&apos; accepted the login but did not open the catalogue&apos;s database: it does not exist or connections to it are closed now. Ask the server&apos;s administrator.</translation>
    </message>
    <message>
        <source>Ошибка чтения или записи файла каталога «%1». Проверьте диск и повторите действие.</source>
        <translation>Error reading or writing the catalogue file &apos;%1&apos;. Check the disk and try again.</translation>
    </message>
    <message>
        <source>Каталог «%1» нельзя изменить: папка «%2» доступна только для чтения, а при каждом изменении рядом с каталогом записывается временный файл (журнал). Дайте право записи в эту папку или перенесите каталог в папку, куда можно писать.</source>
        <translation>The catalogue &apos;%1&apos; cannot be changed: the folder &apos;%2&apos; is read-only, and each change writes a temporary file (the journal) beside the catalogue. Grant write permission to that folder, or move the catalogue to a folder that can be written to.</translation>
    </message>
    <message>
        <source>Сервер каталога «%1» принимает только зашифрованные подключения (hostssl), а это подключение шло без шифрования. Уберите из адреса sslmode=disable или allow и укажите sslmode=verify-full.</source>
        <translation>The catalogue&apos;s server &apos;%1&apos; accepts encrypted connections only (hostssl), and this connection was not encrypted. Remove sslmode=disable or allow from the address and give sslmode=verify-full.</translation>
    </message>
    <message>
        <source>Каталог «%1» не принял новую запись: её номер уже занят другой записью, потому что нумерация записей в каталоге отстала. Введённое осталось на экране. Сообщите администратору каталога: команда albarium-db check покажет, какая нумерация отстала.</source>
        <translation>The catalogue &apos;%1&apos; did not take the new record: its number is already taken by another record, because the catalogue&apos;s numbering has fallen behind. What you typed is still on the screen. Tell the catalogue&apos;s administrator: the command albarium-db check shows which numbering is behind.</translation>
    </message>
    <message>
        <source>Ожидание ответа сервера каталога «%1» отменено: сервер прервал запрос, в каталоге ничего не изменилось.</source>
        <translation>Waiting for the catalogue&apos;s server &apos;%1&apos; was cancelled: the server stopped the request, and nothing in the catalogue changed.</translation>
    </message>
</context>
<context>
    <name>EntryChecker</name>
    <message>
        <source>записи идут не по порядку</source>
        <translation>entries out of order</translation>
    </message>
    <message>
        <source>записей больше, чем может вместить образ</source>
        <translation>more entries than the image can hold</translation>
    </message>
    <message>
        <source>запись вне всякой папки</source>
        <translation>an entry outside any folder</translation>
    </message>
    <message>
        <source>искажённое имя</source>
        <translation>a malformed name</translation>
    </message>
    <message>
        <source>размер вне допустимых пределов</source>
        <translation>a size out of range</translation>
    </message>
    <message>
        <source>время вне допустимых пределов</source>
        <translation>a time out of range</translation>
    </message>
</context>
<context>
    <name>ExcelReport</name>
    <message>
        <source>книгу не удалось записать полностью; возможно, диск заполнен</source>
        <translation>the workbook could not be written whole; the disk may be full</translation>
    </message>
    <message>
        <source>Не удалось записать отчёт «%1»: %2</source>
        <translation>Could not write the report &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Номер</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>Название</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Категория</source>
        <translation>Category</translation>
    </message>
    <message>
        <source>Не удалось создать папку отчётов «%1»: %2</source>
        <translation>Could not create the reports folder &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Папка отчётов «%1» — символическая ссылка; удалите её, чтобы программа создала там свою личную папку.</source>
        <translation>The reports folder &apos;%1&apos; is a symbolic link; remove it so that the program can make its own private folder there.</translation>
    </message>
    <message>
        <source>Папка отчётов «%1» — не папка.</source>
        <translation>The reports folder &apos;%1&apos; is not a folder.</translation>
    </message>
    <message>
        <source>Не удалось открыть папку отчётов «%1»: %2</source>
        <translation>Could not open the reports folder &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Папка отчётов «%1» принадлежит другому пользователю.</source>
        <translation>The reports folder &apos;%1&apos; belongs to another user.</translation>
    </message>
    <message>
        <source>Не удалось закрыть папку отчётов «%1» от других пользователей: %2</source>
        <translation>Could not close the reports folder &apos;%1&apos; to other users: %2</translation>
    </message>
    <message>
        <source>Не задано имя файла отчёта.</source>
        <translation>No file name is given for the report.</translation>
    </message>
    <message>
        <source>«%1» — не папка.</source>
        <translation>&apos;%1&apos; is not a folder.</translation>
    </message>
    <message>
        <source>папки «%1» нет.</source>
        <translation>the folder &apos;%1&apos; does not exist.</translation>
    </message>
    <message>
        <source>Нет папки кэша, куда можно записать отчёт.</source>
        <translation>There is no cache folder to write the report into.</translation>
    </message>
    <message>
        <source>Не удалось создать папку «%1».</source>
        <translation>Could not create the folder &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>Не удалось записать отчёт в папку «%1»: %2</source>
        <translation>Could not write the report into the folder &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Список Компакт-дисков</source>
        <translation>List of Compact Discs</translation>
    </message>
    <message>
        <source>Список CD</source>
        <translation>CD list</translation>
    </message>
    <message>
        <source>Список компакт-дисков</source>
        <translation>List of compact discs</translation>
    </message>
    <message>
        <source>В отчёте %1 дисков, а на листе под заголовком и шапкой помещается не больше %2 (программы электронных таблиц ограничивают лист %3 строками). Ничего не записано; выбирайте по одной категории.</source>
        <translation>The report has %1 discs, but a worksheet holds at most %2 discs below its title and header (spreadsheet programs&apos; limit of %3 rows). Nothing was written; choose one category at a time.</translation>
    </message>
    <message>
        <source>не удалось создать книгу</source>
        <translation>the workbook could not be created</translation>
    </message>
    <message>
        <source>не удалось добавить лист</source>
        <translation>the worksheet could not be added</translation>
    </message>
    <message>
        <source>не удалось добавить формат ячеек</source>
        <translation>a cell format could not be added</translation>
    </message>
    <message>
        <source>строка %1, столбец %2 отчёта: %3</source>
        <translation>row %1, column %2 of the report: %3</translation>
    </message>
</context>
<context>
    <name>ExportXlsxCommand</name>
    <message numerus="yes">
        <source>Записано %n дисков в %1.</source>
        <translation>
            <numerusform>Wrote %n disc to %1.</numerusform>
            <numerusform>Wrote %n discs to %1.</numerusform>
        </translation>
    </message>
    <message>
        <source>Категории %1 нет: в каталоге нет ни одной категории.</source>
        <translation>There is no category %1: the catalogue has no categories.</translation>
    </message>
    <message>
        <source>Категории %1 нет. Категории каталога: %2.</source>
        <translation>There is no category %1. The catalogue&apos;s categories are: %2.</translation>
    </message>
    <message>
        <source>Записывает отчёт о дисках каталога CATALOGUE (всех или одной категории) в OUT.xlsx.</source>
        <translation>Write the disc report of CATALOGUE (all discs, or one category) to OUT.xlsx.</translation>
    </message>
    <message>
        <source>читаемый файл каталога</source>
        <translation>the catalogue file to read</translation>
    </message>
    <message>
        <source>записываемая книга</source>
        <translation>the workbook to write</translation>
    </message>
    <message>
        <source>только диски категории с этим номером</source>
        <translation>only the discs of this category id</translation>
    </message>
    <message>
        <source>заменить OUT.xlsx, если он есть</source>
        <translation>replace OUT.xlsx if it exists</translation>
    </message>
    <message>
        <source>для --category нужен номер категории</source>
        <translation>--category needs a category id</translation>
    </message>
    <message>
        <source>albarium-db export-xlsx: «%1» уже есть; чтобы заменить его, добавьте --force.</source>
        <translation>albarium-db export-xlsx: &apos;%1&apos; already exists; add --force to replace it.</translation>
    </message>
    <message>
        <source>albarium-db export-xlsx: «%1» — это сам каталог.</source>
        <translation>albarium-db export-xlsx: &apos;%1&apos; is the catalogue itself.</translation>
    </message>
</context>
<context>
    <name>FindFileCommand</name>
    <message>
        <source>Показаны первые %1 из %2.</source>
        <translation>The first %1 of %2 are shown.</translation>
    </message>
    <message>
        <source>Перечисляет файлы на дисках каталога, в пути которых есть TEXT, без различия регистра букв и ё/е.</source>
        <translation>List the files on the catalogue&apos;s discs whose path holds TEXT, letter case and ё/е aside.</translation>
    </message>
    <message>
        <source>каталог (только читается)</source>
        <translation>the catalogue (only read)</translation>
    </message>
    <message>
        <source>часть пути файла или папки</source>
        <translation>a piece of a file&apos;s or folder&apos;s path</translation>
    </message>
    <message>
        <source>показать не больше N совпадений (без этого ключа — 1000)</source>
        <translation>list at most N matches (1000 unless given)</translation>
    </message>
    <message>
        <source>для --limit нужно целое число не меньше 1</source>
        <translation>--limit needs a whole number of 1 or more</translation>
    </message>
    <message>
        <source>TEXT не может быть пустым</source>
        <translation>TEXT must not be empty</translation>
    </message>
</context>
<context>
    <name>FindFileDialog</name>
    <message>
        <source>Найти файл</source>
        <translation>Find a file</translation>
    </message>
    <message>
        <source>&amp;Часть имени или пути файла:</source>
        <translation>&amp;Part of the file&apos;s name or path:</translation>
    </message>
    <message>
        <source>Часть имени или пути файла</source>
        <translation>Part of the file&apos;s name or path</translation>
    </message>
    <message>
        <source>Найдено файлов</source>
        <translation>Files found</translation>
    </message>
    <message>
        <source>Номер диска</source>
        <translation>Disc number</translation>
    </message>
    <message>
        <source>Диск</source>
        <translation>Disc</translation>
    </message>
    <message>
        <source>Путь</source>
        <translation>Path</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Найденные файлы</source>
        <translation>Files found</translation>
    </message>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Ничего не найдено.</source>
        <translation>Nothing found.</translation>
    </message>
    <message>
        <source>первые %1 из %2</source>
        <translation>the first %1 of %2</translation>
    </message>
    <message>
        <source>Найдено: %1</source>
        <translation>Found: %1</translation>
    </message>
    <message>
        <source>Поиск начинается с трёх знаков.</source>
        <translation>The search starts at three characters.</translation>
    </message>
    <message>
        <source>первые %1 из более чем %2</source>
        <translation>first %1 of more than %2</translation>
    </message>
    <message>
        <source>первые %1 из …</source>
        <translation>the first %1 of …</translation>
    </message>
</context>
<context>
    <name>FolderScanner</name>
    <message>
        <source>Папку «%1» не удалось открыть для сканирования: %2</source>
        <translation>The folder &apos;%1&apos; could not be opened for scanning: %2</translation>
    </message>
    <message>
        <source>Папку «%1» не удалось прочитать: %2</source>
        <translation>The folder &apos;%1&apos; could not be read: %2</translation>
    </message>
</context>
<context>
    <name>ImageFrames</name>
    <message>
        <source>кадр неизвестного вида</source>
        <translation>a frame of an unknown kind</translation>
    </message>
    <message>
        <source>кадр длиннее любой записи</source>
        <translation>a frame longer than any entry</translation>
    </message>
    <message>
        <source>запись оборвана</source>
        <translation>an entry ends early</translation>
    </message>
    <message>
        <source>запись неизвестного вида</source>
        <translation>an entry of an unknown kind</translation>
    </message>
    <message>
        <source>длина имени в записи не совпадает</source>
        <translation>an entry&apos;s name has another length</translation>
    </message>
    <message>
        <source>конец искажён</source>
        <translation>the end is malformed</translation>
    </message>
</context>
<context>
    <name>ImageReaderChild</name>
    <message>
        <source>образ не читается</source>
        <translation>the image cannot be read</translation>
    </message>
    <message>
        <source>не хватило памяти</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>имя не читается</source>
        <translation>a name cannot be read</translation>
    </message>
</context>
<context>
    <name>ImageReaderProcess</name>
    <message>
        <source>чтение прервано</source>
        <translation>reading was interrupted</translation>
    </message>
    <message>
        <source>чтение дало неверные данные (%1)</source>
        <translation>reading gave wrong data (%1)</translation>
    </message>
    <message>
        <source>чтение завершилось сбоем</source>
        <translation>reading failed</translation>
    </message>
    <message>
        <source>чтение не завершилось</source>
        <translation>reading did not finish</translation>
    </message>
    <message>
        <source>чтение оборвалось</source>
        <translation>reading broke off</translation>
    </message>
    <message>
        <source>из образа прочитано больше данных, чем он может хранить</source>
        <translation>more data was read from the image than it can hold</translation>
    </message>
    <message>
        <source>чтение остановилось: больше %1 с без ответа</source>
        <translation>reading stopped: no answer for more than %1 s</translation>
    </message>
    <message>
        <source>чтение заняло больше %1 МиБ памяти</source>
        <translation>reading took more than %1 MiB of memory</translation>
    </message>
    <message>
        <source>чтение заняло больше %1 с процессорного времени</source>
        <translation>reading took more than %1 s of processor time</translation>
    </message>
    <message>
        <source>чтение завершилось аварийно (сигнал %1)</source>
        <translation>reading crashed (signal %1)</translation>
    </message>
    <message>
        <source>Программу чтения образов «%1» не удалось запустить.</source>
        <translation>The disc image reader &apos;%1&apos; could not be started.</translation>
    </message>
    <message>
        <source>Не удалось создать канал: %1</source>
        <translation>Could not make a pipe: %1</translation>
    </message>
    <message>
        <source>Не удалось запустить чтение образа: %1</source>
        <translation>Could not start the image reader: %1</translation>
    </message>
    <message>
        <source>число записей не совпадает</source>
        <translation>the number of entries differs</translation>
    </message>
</context>
<context>
    <name>ImageRefusal</name>
    <message>
        <source>Образ диска «%1» повреждён или не является образом ISO 9660: %2</source>
        <translation>The disc image &apos;%1&apos; is damaged or is not an ISO 9660 image: %2</translation>
    </message>
    <message>
        <source>Образ диска «%1» хранит файлы в файловой системе UDF, которую программа читать не умеет: его часть ISO 9660 — лишь заглушка.</source>
        <translation>The disc image &apos;%1&apos; keeps its files in the UDF file system, which the program cannot read: its ISO 9660 part is only a stub.</translation>
    </message>
    <message>
        <source>Образ диска «%1» не удалось открыть: %2</source>
        <translation>The disc image &apos;%1&apos; could not be opened: %2</translation>
    </message>
</context>
<context>
    <name>ImageScanner</name>
    <message>
        <source>это не файл</source>
        <translation>it is not a file</translation>
    </message>
    <message>
        <source>в секторе 16 нет описателя тома ISO 9660 (CD001)</source>
        <translation>sector 16 holds no ISO 9660 volume descriptor (CD001)</translation>
    </message>
    <message>
        <source>образ обрезан: в нём %1 байт, а том занимает %2</source>
        <translation>the image is cut short: it has %1 bytes, but the volume takes %2</translation>
    </message>
</context>
<context>
    <name>ImportAccessCommand</name>
    <message>
        <source>Новый каталог не прошёл проверку целостности: %1</source>
        <translation>The new catalogue failed its integrity check: %1</translation>
    </message>
    <message>
        <source>Таблица «%1»: прочитано строк %2, а записано %3.</source>
        <translation>Table &apos;%1&apos;: %2 rows were read but %3 written.</translation>
    </message>
    <message>
        <source>«%1» — папка; укажите путь к файлу нового каталога, например «%2».</source>
        <translation>&apos;%1&apos; is a folder; give the path of the new catalogue file, for example &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>Новый каталог не может заменить файл Access, из которого он сделан; выберите другой TARGET.</source>
        <translation>The new catalogue cannot replace the Access file it is made from; choose another TARGET.</translation>
    </message>
    <message>
        <source>«%1» уже есть; он оставлен как есть. Чтобы заменить его, добавьте --force.</source>
        <translation>&apos;%1&apos; already exists; it is left untouched. Use --force to replace it.</translation>
    </message>
    <message>
        <source>Не удалось создать временную папку: %1</source>
        <translation>Could not make a temporary folder: %1</translation>
    </message>
    <message>
        <source>%1: строк прочитано %2, записано %3.</source>
        <translation>%1: %2 rows read, %3 rows written.</translation>
    </message>
    <message>
        <source>Discana: переносятся только IDDisc, Number, Name, Category, Type и Comment; прочие столбцы пропущены (%1).</source>
        <translation>Discana: only IDDisc, Number, Name, Category, Type and Comment are imported; other columns are left out (%1).</translation>
    </message>
    <message>
        <source>в этом файле их нет</source>
        <translation>this file has none</translation>
    </message>
    <message>
        <source>Новые диски получат номера записей начиная с %1.</source>
        <translation>New discs will be numbered from %1.</translation>
    </message>
    <message>
        <source>Примечание: при чтении файла Access пустой текст не отличить от отсутствующего (Null); оба сохранены как Null.</source>
        <translation>Note: the Access reader shows an empty text and a missing one (Null) alike; both are stored as Null.</translation>
    </message>
    <message>
        <source>Записан %1.</source>
        <translation>Wrote %1.</translation>
    </message>
    <message>
        <source>Примечание: окно выбора каталога в программе принимает только файл с именем Albarium.mdb; добавьте --register или переименуйте файл.</source>
        <translation>Note: the program&apos;s database chooser accepts only a file named Albarium.mdb; use --register or rename the file.</translation>
    </message>
    <message>
        <source>Он записан в настройки %1.</source>
        <translation>Registered it in %1.</translation>
    </message>
    <message>
        <source>Не удалось создать папку «%1»: %2.</source>
        <translation>Could not make the folder &apos;%1&apos;: %2.</translation>
    </message>
    <message>
        <source>Переносит каталог Access (.mdb) SOURCE в новый каталог TARGET.</source>
        <translation>Bring the Access (.mdb) catalogue SOURCE over into a new catalogue TARGET.</translation>
    </message>
    <message>
        <source>файл Access (в него ничего не пишется)</source>
        <translation>the Access file (never written to)</translation>
    </message>
    <message>
        <source>файл нового каталога</source>
        <translation>the new catalogue file</translation>
    </message>
    <message>
        <source>заменить TARGET, если он есть</source>
        <translation>replace TARGET if it exists</translation>
    </message>
    <message>
        <source>запомнить TARGET как каталог, который открывает программа</source>
        <translation>store TARGET as the catalogue the program opens</translation>
    </message>
    <message>
        <source>выводить только строки «total N» и «discs N» по мере записи дисков</source>
        <translation>print only &apos;total N&apos; and &apos;discs N&apos; lines as discs are written</translation>
    </message>
</context>
<context>
    <name>ImportCancel</name>
    <message>
        <source>Перенос прерван.</source>
        <translation>The transfer was stopped.</translation>
    </message>
    <message>
        <source>Не удалось создать канал: %1</source>
        <translation>Could not make a pipe: %1</translation>
    </message>
</context>
<context>
    <name>InputFile</name>
    <message>
        <source>несуществующий файл</source>
        <translation>a file that does not exist</translation>
    </message>
    <message>
        <source>файл</source>
        <translation>a file</translation>
    </message>
    <message>
        <source>папка</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>именованный канал (FIFO)</source>
        <translation>a named pipe (FIFO)</translation>
    </message>
    <message>
        <source>устройство</source>
        <translation>a device</translation>
    </message>
    <message>
        <source>сокет</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>не обычный файл</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>несуществующий путь</source>
        <translation>missing</translation>
    </message>
</context>
<context>
    <name>KeyNumbering</name>
    <message>
        <source>Нумерация ключей таблицы %1 отстаёт от её записей: следующий выдаваемый ключ %2, а наибольший занятый — %3.</source>
        <translation>The key numbering of table %1 lags behind its records: the next key given out is %2, but the largest taken is %3.</translation>
    </message>
</context>
<context>
    <name>MachineNumbers</name>
    <message>
        <source>Не удалось задать запись чисел для файла.</source>
        <translation>Could not set up the writing of numbers for the file.</translation>
    </message>
</context>
<context>
    <name>MemoGatherer</name>
    <message>
        <source>Поле длинного текста неполное.</source>
        <translation>A long text field is incomplete.</translation>
    </message>
    <message>
        <source>Длина текста (%1 байт) больше всего файла.</source>
        <translation>The text&apos;s length (%1 bytes) is larger than the whole file.</translation>
    </message>
    <message>
        <source>Файл «%1»: %2: текст длиннее %3 МиБ; такие тексты не переносятся.</source>
        <translation>File &apos;%1&apos;: %2: the text is longer than %3 MiB; such texts are not brought over.</translation>
    </message>
    <message>
        <source>Текст ссылается на страницу %1 за концом файла.</source>
        <translation>A text refers to page %1, past the end of the file.</translation>
    </message>
    <message>
        <source>Цепочка страниц текста возвращается к уже прочитанной строке %1 страницы %2.</source>
        <translation>A text&apos;s chain of pages returns to row %1 of page %2, which was read already.</translation>
    </message>
    <message>
        <source>Страницу %1 с текстом не удаётся прочитать.</source>
        <translation>Page %1, which holds a text, cannot be read.</translation>
    </message>
    <message>
        <source>Текст ссылается на страницу %1, на которой нет длинных текстов.</source>
        <translation>A text refers to page %1, which holds no long texts.</translation>
    </message>
    <message>
        <source>Текст ссылается на строку %1 страницы %2, а такой строки нет.</source>
        <translation>A text refers to row %1 of page %2, and there is no such row.</translation>
    </message>
    <message>
        <source>Текст ссылается на удалённую строку %1 страницы %2.</source>
        <translation>A text refers to the deleted row %1 of page %2.</translation>
    </message>
    <message>
        <source>Строка %1 страницы %2 выходит за границы страницы.</source>
        <translation>Row %1 of page %2 runs past the end of the page.</translation>
    </message>
    <message>
        <source>Текст обрывается: в файле %1 из его %2 байт.</source>
        <translation>A text breaks off: the file holds %1 of its %2 bytes.</translation>
    </message>
</context>
<context>
    <name>MessageDialogs</name>
    <message>
        <source>Да</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Нет</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Предупреждение</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Подтверждение</source>
        <translation>Confirm</translation>
    </message>
</context>
<context>
    <name>NoDisplayExit</name>
    <message>
        <source>albarium: не удалось открыть окно: %1</source>
        <translation>albarium: cannot open the window: %1</translation>
    </message>
    <message>
        <source>(не задан ни DISPLAY, ни WAYLAND_DISPLAY)</source>
        <translation>(neither DISPLAY nor WAYLAND_DISPLAY is set)</translation>
    </message>
</context>
<context>
    <name>ParentFolders</name>
    <message>
        <source>Не удалось создать папку «%1»: %2.</source>
        <translation>Could not make the folder &apos;%1&apos;: %2.</translation>
    </message>
</context>
<context>
    <name>PostgresEngine</name>
    <message>
        <source>Адрес каталога содержит пароль, который пришлось бы хранить открытым текстом. Уберите пароль из адреса: клиент PostgreSQL найдёт его сам в файле ~/.pgpass, в файле служб (service=... и ~/.pg_service.conf), при входе peer на компьютере сервера или по сертификату клиента (sslcert=... и sslkey=...).</source>
        <translation>The catalogue&apos;s address holds a password, which would have to be kept as plain text. Remove the password from the address: PostgreSQL&apos;s client finds it itself in the file ~/.pgpass, in the service file (service=... and ~/.pg_service.conf), by peer login on the server&apos;s computer or by a client certificate (sslcert=... and sslkey=...).</translation>
    </message>
    <message>
        <source>«%1» похоже на адрес сервера PostgreSQL, но записано неверно. Адрес записывается так: %2[пользователь@]сервер[:порт]/база[?параметр=значение&amp;...].</source>
        <translation>&apos;%1&apos; looks like a PostgreSQL server address but is written wrongly. An address is written as %2[user@]server[:port]/database[?setting=value&amp;...].</translation>
    </message>
    <message>
        <source>подключение к серверу каталога «%1» идёт с sslmode=%2: при нём данные и вход могут идти по сети открытым текстом. Укажите в адресе sslmode=verify-full (и сертификат сервера в ~/.postgresql/root.crt).</source>
        <translation>the connection to the catalogue&apos;s server &apos;%1&apos; uses sslmode=%2: with it, data and the login may cross the network in plain text. Give sslmode=verify-full in the address (and the server&apos;s certificate in ~/.postgresql/root.crt).</translation>
    </message>
    <message>
        <source>Нумерацию ключей таблицы %1 этому пользователю не видно (нет права SELECT на последовательность %2), поэтому проверить её нельзя. Администратору сервера: GRANT SELECT ON ALL SEQUENCES IN SCHEMA public TO &lt;роль&gt;.</source>
        <translation>This user cannot see the key numbering of the table %1 (no SELECT right on the sequence %2), so it cannot be checked. For the server&apos;s administrator: GRANT SELECT ON ALL SEQUENCES IN SCHEMA public TO &lt;role&gt;.</translation>
    </message>
    <message>
        <source>База данных «%1» хранит тексты не в UTF-8 (кодировка %2): создайте её с ENCODING &apos;UTF8&apos;.</source>
        <translation>The database &apos;%1&apos; does not store texts as UTF-8 (encoding %2): make it with ENCODING &apos;UTF8&apos;.</translation>
    </message>
    <message>
        <source>В базе данных «%1» уже есть таблицы: новому каталогу нужна пустая база данных.</source>
        <translation>The database &apos;%1&apos; already holds tables: a new catalogue needs an empty database.</translation>
    </message>
    <message>
        <source>В адресе каталога не может быть знака «;» (в параметре «%1»).</source>
        <translation>The catalogue address may not hold &apos;;&apos; (in the setting &apos;%1&apos;).</translation>
    </message>
    <message>
        <source>Драйвер PostgreSQL для Qt не установлен (пакет Debian libqt6sql6-psql).</source>
        <translation>Qt&apos;s PostgreSQL driver is not installed (the Debian package libqt6sql6-psql).</translation>
    </message>
    <message>
        <source>Сервер откатил транзакцию (%1).</source>
        <translation>The server rolled the transaction back (%1).</translation>
    </message>
</context>
<context>
    <name>ProgramArguments</name>
    <message>
        <source>Использование: albarium [OPTION]...
Velmora-Albarium: каталог компакт-дисков и других носителей.
Открывает каталог, указанный в настройках, или спрашивает, какой открыть.

Параметры:
  -h, --help      показать эту справку и выйти
  -v, --version   показать версию и выйти

Принимаются и стандартные параметры Qt, например -platform NAME,
-style NAME, -stylesheet FILE, -reverse, -display DISPLAY.

Файлы каталогов создаёт и преобразует программа albarium-db(1).
</source>
        <translation>Usage: albarium [OPTION]...
Velmora-Albarium: a catalogue of compact discs and other media.
Opens the catalogue named in the settings, or asks for one.

Options:
  -h, --help      show this help and exit
  -v, --version   show the version and exit

Qt&apos;s standard options are accepted as well, for example -platform NAME,
-style NAME, -stylesheet FILE, -reverse, -display DISPLAY.

The catalogue files are made and converted with albarium-db(1).
</translation>
    </message>
    <message>
        <source>Подробнее: «%1».</source>
        <translation>Try &apos;%1&apos; for more.</translation>
    </message>
    <message>
        <source>нет значения после «%1»</source>
        <translation>missing value after &apos;%1&apos;</translation>
    </message>
    <message>
        <source>«%1» не принимает значения</source>
        <translation>&apos;%1&apos; takes no value</translation>
    </message>
    <message>
        <source>неизвестный параметр «%1»</source>
        <translation>unknown option &apos;%1&apos;</translation>
    </message>
    <message>
        <source>лишний аргумент «%1»: программа не принимает ни файлов, ни других аргументов</source>
        <translation>unexpected argument &apos;%1&apos;; the program takes no file or other argument</translation>
    </message>
</context>
<context>
    <name>ReaderFrames</name>
    <message>
        <source>кадр оборван</source>
        <translation>a frame ends early</translation>
    </message>
    <message>
        <source>текст не в UTF-8</source>
        <translation>a text is not UTF-8</translation>
    </message>
    <message>
        <source>в кадре больше данных, чем должно быть</source>
        <translation>a frame holds more than it should</translation>
    </message>
</context>
<context>
    <name>RegistryFile</name>
    <message>
        <source>Файл настроек «%1» повреждён в строке %2: %3. Исправьте или удалите его.</source>
        <translation>The settings file &apos;%1&apos; is damaged at line %2: %3. Correct or delete it.</translation>
    </message>
    <message>
        <source>Файл настроек «%1» повреждён: он больше %2 байт, намного больше, чем нужно настройкам. Исправьте или удалите его.</source>
        <translation>The settings file &apos;%1&apos; is damaged: it is larger than %2 bytes, far larger than the settings need. Correct or delete it.</translation>
    </message>
    <message>
        <source>«%1» — %2, а не файл настроек. Переместите это в другое место, чтобы настройки можно было сохранить.</source>
        <translation>&apos;%1&apos; is %2, not a settings file. Move it elsewhere so that the settings can be saved.</translation>
    </message>
    <message>
        <source>неизвестная последовательность «\%1» в тексте в кавычках</source>
        <translation>unknown escape &apos;\%1&apos; in a quoted text</translation>
    </message>
    <message>
        <source>текст в кавычках не закрыт</source>
        <translation>unterminated quoted text</translation>
    </message>
    <message>
        <source>«%1» — не шестнадцатеричный байт</source>
        <translation>&apos;%1&apos; is not a hex byte</translation>
    </message>
    <message>
        <source>текст — не правильный UTF-16</source>
        <translation>the text is not valid UTF-16</translation>
    </message>
    <message>
        <source>текст — не правильный UTF-8</source>
        <translation>the text is not valid UTF-8</translation>
    </message>
    <message>
        <source>первая строка — не «%1»</source>
        <translation>the first line is not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>строка ключа должна кончаться на «]»</source>
        <translation>a key line must end with &apos;]&apos;</translation>
    </message>
    <message>
        <source>удалять ключ здесь нельзя</source>
        <translation>removing a key is not possible here</translation>
    </message>
    <message>
        <source>«%1» — не ключ внутри %2</source>
        <translation>&apos;%1&apos; is not a key under %2</translation>
    </message>
    <message>
        <source>ключ «%1» записан дважды</source>
        <translation>the key &apos;%1&apos; is listed twice</translation>
    </message>
    <message>
        <source>строка — ни ключ, ни значение</source>
        <translation>the line is neither a key nor a value</translation>
    </message>
    <message>
        <source>значение стоит раньше всех ключей</source>
        <translation>a value comes before any key</translation>
    </message>
    <message>
        <source>после имени значения нет «=»</source>
        <translation>&apos;=&apos; is missing after the value name</translation>
    </message>
    <message>
        <source>лишний текст после текста в кавычках</source>
        <translation>unexpected text after the quoted text</translation>
    </message>
    <message>
        <source>для dword нужно от 1 до 8 шестнадцатеричных цифр</source>
        <translation>a dword needs 1 to 8 hex digits</translation>
    </message>
    <message>
        <source>«%1» — не вид значения</source>
        <translation>&apos;%1&apos; is not a value kind</translation>
    </message>
    <message>
        <source>после «%1» нет «:»</source>
        <translation>&apos;:&apos; is missing after &apos;%1&apos;</translation>
    </message>
    <message>
        <source>шестнадцатеричные данные кончаются на «\» в конце файла</source>
        <translation>the hex data ends with &apos;\&apos; at the end of the file</translation>
    </message>
    <message>
        <source>удалять значение здесь нельзя</source>
        <translation>removing a value is not possible here</translation>
    </message>
    <message>
        <source>значение — ни текст в кавычках, ни dword, ни hex</source>
        <translation>the value is neither quoted text, dword nor hex</translation>
    </message>
    <message>
        <source>значение «%1» записано в своём ключе дважды</source>
        <translation>the value &apos;%1&apos; is listed twice in its key</translation>
    </message>
    <message>
        <source>%1: папку не удаётся создать</source>
        <translation>%1: the folder cannot be created</translation>
    </message>
    <message>
        <source>%1: права доступа не удаётся задать</source>
        <translation>%1: the permissions cannot be set</translation>
    </message>
    <message>
        <source>%1: настройки стали бы больше %2 байт</source>
        <translation>%1: the settings would grow beyond %2 bytes</translation>
    </message>
    <message>
        <source>%1: данные не удаётся записать на диск</source>
        <translation>%1: the data cannot be flushed to disk</translation>
    </message>
    <message>
        <source>ждать блокировку не удаётся</source>
        <translation>the lock cannot be waited for</translation>
    </message>
    <message>
        <source>файл блокировки не удаётся создать</source>
        <translation>the lock file cannot be created</translation>
    </message>
    <message>
        <source>блокировку держит другой процесс</source>
        <translation>another process holds the lock</translation>
    </message>
    <message>
        <source>файл блокировки не удаётся заблокировать</source>
        <translation>the lock file cannot be locked</translation>
    </message>
</context>
<context>
    <name>RestoreCommand</name>
    <message>
        <source>Каталог %1 восстановлен из %2.</source>
        <translation>Restored %1 from %2.</translation>
    </message>
    <message>
        <source>Заменённый файл сохранён как %1.</source>
        <translation>The file it replaced is kept as %1.</translation>
    </message>
    <message>
        <source>Ставит страховую копию COPY на место файла каталога CATALOGUE; нынешний файл откладывается в сторону, а не перезаписывается.</source>
        <translation>Put the safety copy COPY in the place of the catalogue file CATALOGUE; the current file is set aside, never overwritten.</translation>
    </message>
    <message>
        <source>копия, как её называет команда copies</source>
        <translation>a copy, as the command copies names it</translation>
    </message>
    <message>
        <source>заменяемый файл каталога</source>
        <translation>the catalogue file to replace</translation>
    </message>
    <message>
        <source>COPY и CATALOGUE должны быть файлами</source>
        <translation>COPY and CATALOGUE must be files</translation>
    </message>
</context>
<context>
    <name>SafetyCopies</name>
    <message>
        <source>Страховую копию каталога сделать не удалось: в папку копий «%1» нельзя записать (%2).
<byte value="xd"/>Каталог открыт и работает, но копии нет.</source>
        <translation>Could not make a safety copy of the catalogue: the copies folder &apos;%1&apos; cannot be written to (%2).
<byte value="xd"/>The catalogue is open and works, but there is no copy.</translation>
    </message>
    <message>
        <source>на её месте файл</source>
        <translation>a file stands in its place</translation>
    </message>
    <message>
        <source>папку не удалось создать</source>
        <translation>the folder could not be created</translation>
    </message>
    <message>
        <source>нет прав на запись</source>
        <translation>no permission to write</translation>
    </message>
    <message>
        <source>Копии каталога на сервере программа не делает: их делает администратор сервера (pg_dump). Каталог на сервере можно скопировать в файл: albarium-db backup АДРЕС ФАЙЛ.</source>
        <translation>The program makes no copies of a catalogue on a server: the server&apos;s administrator makes them (pg_dump). A catalogue on a server can be copied into a file: albarium-db backup ADDRESS FILE.</translation>
    </message>
    <message>
        <source>«%1» — не файл каталога; копия не сделана.</source>
        <translation>&apos;%1&apos; is not a catalogue file; no copy was made.</translation>
    </message>
    <message>
        <source>файл блокировки не создаётся</source>
        <translation>the lock file cannot be created</translation>
    </message>
    <message>
        <source>Страховая копия каталога «%1» не прошла проверку (%2) и удалена. Копия повторяет каталог страница в страницу, так что повреждён, вероятно, он сам: проверьте его (albarium-db check).</source>
        <translation>The safety copy of the catalogue &apos;%1&apos; failed its check (%2) and was removed. The copy repeats the catalogue page for page, so the catalogue itself is probably damaged: check it (albarium-db check).</translation>
    </message>
</context>
<context>
    <name>SafetyCopiesFM</name>
    <message>
        <source>Восстановить из копии</source>
        <translation>Restore from a copy</translation>
    </message>
    <message>
        <source>Копии каталога «%1». Текущий файл не будет потерян: он останется рядом под другим именем.</source>
        <translation>Copies of the catalogue &apos;%1&apos;. The current file will not be lost: it stays beside it under another name.</translation>
    </message>
    <message>
        <source>Дата</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Дисков</source>
        <translation>Discs</translation>
    </message>
    <message>
        <source>Состояние</source>
        <translation>State</translation>
    </message>
    <message>
        <source>повреждена</source>
        <translation>damaged</translation>
    </message>
    <message>
        <source>цела</source>
        <translation>sound</translation>
    </message>
    <message>
        <source>Восстановить</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Выберите файл каталога Albarium.mdb, который нужно восстановить.</source>
        <translation>Choose the catalogue file Albarium.mdb to restore.</translation>
    </message>
    <message>
        <source>Копии каталога на сервере программа не делает: их хранит администратор сервера.</source>
        <translation>The program makes no copies of a catalogue on a server: the server&apos;s administrator keeps them.</translation>
    </message>
    <message>
        <source>Копий каталога «%1» пока нет. Копия делается при каждом открытии каталога, если он изменился.</source>
        <translation>There are no copies of the catalogue &apos;%1&apos; yet. A copy is made each time the catalogue is opened, if it has changed.</translation>
    </message>
    <message>
        <source>Каталог «%1» восстановлен из копии от %2.</source>
        <translation>The catalogue &apos;%1&apos; was restored from the copy of %2.</translation>
    </message>
    <message>
        <source>
<byte value="xd"/>Прежний файл сохранён как «%1».</source>
        <translation>
<byte value="xd"/>The previous file is kept as &apos;%1&apos;.</translation>
    </message>
    <message>
        <source>проверяется…</source>
        <translation>checking…</translation>
    </message>
    <message>
        <source>копию не удалось прочесть</source>
        <translation>the copy could not be read</translation>
    </message>
</context>
<context>
    <name>ScanCancelled</name>
    <message>
        <source>Сканирование отменено.</source>
        <translation>The scan was cancelled.</translation>
    </message>
</context>
<context>
    <name>ScanCommand</name>
    <message>
        <source>Сканирование прервано.</source>
        <translation>The scan was stopped.</translation>
    </message>
    <message>
        <source>с номером записи %1</source>
        <translation>with record number %1</translation>
    </message>
    <message>
        <source>с номером «%1»</source>
        <translation>with number &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Диска %1 нет в каталоге «%2».</source>
        <translation>There is no disc %1 in the catalogue &apos;%2&apos;.</translation>
    </message>
    <message>
        <source>Диск %1 в каталоге «%2» не один (записи %3): укажите нужный ключом --id.</source>
        <translation>The catalogue &apos;%2&apos; holds more than one disc %1 (records %3): name the one you mean with --id.</translation>
    </message>
    <message>
        <source>«%1» не найден.</source>
        <translation>&apos;%1&apos; was not found.</translation>
    </message>
    <message>
        <source>«%1» — %2, а не папка и не образ диска.</source>
        <translation>&apos;%1&apos; is %2, not a folder or a disc image.</translation>
    </message>
    <message>
        <source>Не удалось прочитать: %1.</source>
        <translation>Could not read: %1.</translation>
    </message>
    <message>
        <source>для --id нужно целое число</source>
        <translation>--id needs a whole number</translation>
    </message>
    <message>
        <source>Читает, что есть на носителе (в папке, на смонтированном диске или в образе диска .iso), в содержимое диска вместо прежнего.</source>
        <translation>Read what is on a medium (a folder, a mounted disc, or a disc image .iso) into a disc&apos;s contents, in place of the old ones.</translation>
    </message>
    <message>
        <source>каталог</source>
        <translation>the catalogue</translation>
    </message>
    <message>
        <source>папка или образ диска ISO 9660</source>
        <translation>a folder or an ISO 9660 disc image</translation>
    </message>
    <message>
        <source>диск с этим номером в каталоге</source>
        <translation>the disc with this catalogue number</translation>
    </message>
    <message>
        <source>диск с этим номером записи</source>
        <translation>the disc with this record id</translation>
    </message>
    <message>
        <source>выводить только строки «entries N» и «folder PATH» во время сканирования</source>
        <translation>print only &apos;entries N&apos; and &apos;folder PATH&apos; lines while scanning</translation>
    </message>
    <message>
        <source>укажите диск ключом --number или --id, одним из них</source>
        <translation>name the disc with either --number or --id</translation>
    </message>
    <message>
        <source>Диск %1: записей %2 (файлов %3, папок %4), %5; метка «%6».</source>
        <translation>Disc %1: %2 entries (%3 files, %4 folders), %5; label &apos;%6&apos;.</translation>
    </message>
</context>
<context>
    <name>ScanSource</name>
    <message>
        <source>Образ диска для сканирования</source>
        <translation>Disc image to scan</translation>
    </message>
    <message>
        <source>Папка или диск для сканирования</source>
        <translation>Folder or disc to scan</translation>
    </message>
    <message>
        <source>Образы дисков (*.iso *.ISO)</source>
        <translation>Disc images (*.iso *.ISO)</translation>
    </message>
    <message>
        <source>Все файлы (*)</source>
        <translation>All files (*)</translation>
    </message>
    <message>
        <source>Сканировать</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Сканировать диск</source>
        <translation>Scan a disc</translation>
    </message>
    <message>
        <source>Что сканировать: папку (вставленный диск, флешку, любую папку) или образ диска?</source>
        <translation>What to scan: a folder (an inserted disc, a USB stick, any folder) or a disc image?</translation>
    </message>
    <message>
        <source>&amp;Папка…</source>
        <translation>&amp;Folder…</translation>
    </message>
    <message>
        <source>&amp;Образ диска…</source>
        <translation>Disc &amp;image…</translation>
    </message>
</context>
<context>
    <name>ServerWaitDialog</name>
    <message>
        <source>Ожидание ответа сервера каталога…</source>
        <translation>Waiting for the catalogue&apos;s server…</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>SpreadsheetLauncher</name>
    <message>
        <source>Не удалось запустить программу для электронных таблиц, чтобы показать отчёт. Книга записана в файл «%1».</source>
        <translation>Could not start a spreadsheet program to show the report. The workbook was written to the file &apos;%1&apos;.</translation>
    </message>
</context>
<context>
    <name>SqliteBackup</name>
    <message>
        <source>нет памяти</source>
        <translation>out of memory</translation>
    </message>
    <message>
        <source>Не удалось открыть «%1»: %2</source>
        <translation>Could not open &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Не удалось начать копию «%1»: %2</source>
        <translation>Could not start the copy of &apos;%1&apos;: %2</translation>
    </message>
    <message>
        <source>Копия каталога «%1» не поместилась: на диске с «%2» нет места.</source>
        <translation>The copy of the catalogue &apos;%1&apos; did not fit: the disk holding &apos;%2&apos; has no room.</translation>
    </message>
    <message>
        <source>Не удалось записать копию каталога «%1» в «%2»: %3</source>
        <translation>Could not write the copy of the catalogue &apos;%1&apos; to &apos;%2&apos;: %3</translation>
    </message>
    <message>
        <source>Копирование прервано: программа закрывается.</source>
        <translation>Copying was stopped: the program is closing.</translation>
    </message>
</context>
<context>
    <name>SqliteEngine</name>
    <message>
        <source>Таблица «%1» создана как WITHOUT ROWID: программа не сможет добавлять в неё записи. Нужна обычная таблица, в которой «%2» — INTEGER PRIMARY KEY.</source>
        <translation>The table &apos;%1&apos; was created WITHOUT ROWID: the program cannot add records to it. It must be a plain table in which &apos;%2&apos; is INTEGER PRIMARY KEY.</translation>
    </message>
    <message>
        <source>Ключ таблицы «%1» состоит из нескольких столбцов: программа не сможет добавлять в неё записи. Ключом должен быть один столбец «%2» INTEGER PRIMARY KEY.</source>
        <translation>The key of the table &apos;%1&apos; is made of several columns: the program cannot add records to it. The key must be the one column &apos;%2&apos; INTEGER PRIMARY KEY.</translation>
    </message>
    <message>
        <source>Столбец «%1» таблицы «%2» объявлен ключом, но не является номером строки (например, INTEGER PRIMARY KEY DESC): программа не сможет добавлять в таблицу записи. Нужен «%1» INTEGER PRIMARY KEY.</source>
        <translation>The column &apos;%1&apos; of the table &apos;%2&apos; is declared as the key but is not the row number (as with INTEGER PRIMARY KEY DESC): the program cannot add records to the table. &apos;%1&apos; INTEGER PRIMARY KEY is needed.</translation>
    </message>
    <message>
        <source>размер страницы в заголовке файла (%1) невозможен</source>
        <translation>the page size in the file&apos;s header (%1) is impossible</translation>
    </message>
    <message>
        <source>файл обрывается посреди страницы: %1 байт при страницах по %2</source>
        <translation>the file breaks off in the middle of a page: %1 bytes with pages of %2</translation>
    </message>
    <message>
        <source>по заголовку в файле %1 страниц, а в нём только %2</source>
        <translation>by its header the file has %1 pages, but it holds only %2</translation>
    </message>
    <message>
        <source>«%1» похоже на адрес сервера с паролем, а не на путь к файлу каталога; такой адрес не сохраняется. Проверьте, как он написан (postgresql://...), и уберите из него пароль.</source>
        <translation>&apos;%1&apos; looks like a server address with a password, not a path to a catalogue file; such an address is not stored. Check how it is written (postgresql://...) and remove the password from it.</translation>
    </message>
</context>
<context>
    <name>SqliteFile</name>
    <message>
        <source>Путь к файлу каталога не задан.</source>
        <translation>The path to the catalogue file is not set.</translation>
    </message>
    <message>
        <source>Файл каталога «%1» не найден.</source>
        <translation>The catalogue file &apos;%1&apos; was not found.</translation>
    </message>
    <message>
        <source>Файл каталога «%1» нельзя прочитать: нет прав на чтение или файл недоступен.
<byte value="xd"/>%2</source>
        <translation>The catalogue file &apos;%1&apos; cannot be read: no permission to read or the file cannot be reached.
<byte value="xd"/>%2</translation>
    </message>
    <message>
        <source>«%1» — %2, а не файл каталога.</source>
        <translation>&apos;%1&apos; is %2, not a catalogue file.</translation>
    </message>
    <message>
        <source>Не удалось прочитать файл каталога «%1».
<byte value="xd"/>%2</source>
        <translation>Could not read the catalogue file &apos;%1&apos;.
<byte value="xd"/>%2</translation>
    </message>
    <message>
        <source>Файл «%1» пуст: это не каталог.</source>
        <translation>The file &apos;%1&apos; is empty: it is not a catalogue.</translation>
    </message>
    <message>
        <source>Файл «%1» — каталог Microsoft Access. Программа не открывает его сама: перенесите его в новый каталог командой
%2</source>
        <translation>The file &apos;%1&apos; is a Microsoft Access catalogue. The program does not open it itself: bring it over into a new catalogue with the command
%2</translation>
    </message>
    <message>
        <source>Файл «%1» не является каталогом.</source>
        <translation>The file &apos;%1&apos; is not a catalogue.</translation>
    </message>
    <message>
        <source>Файл каталога «%1» доступен только для чтения: изменения нельзя сохранить.</source>
        <translation>The catalogue file &apos;%1&apos; is read-only: changes cannot be saved.</translation>
    </message>
    <message>
        <source>Запись в каталог «%1» была прервана, и он ждёт восстановления из файла «%1-journal». Для этого нужно право записи в файл каталога и в его папку, а его нет. Дайте это право (или скопируйте оба файла туда, где можно писать) и повторите: первое же открытие восстановит каталог.</source>
        <translation>Writing to the catalogue &apos;%1&apos; was interrupted, and it waits to be recovered from the file &apos;%1-journal&apos;. That needs permission to write to the catalogue file and to its folder, which is missing. Grant it (or copy both files where writing is allowed) and try again: the first opening recovers the catalogue.</translation>
    </message>
    <message>
        <source>Не удалось открыть каталог «%1».
<byte value="xd"/>%2</source>
        <translation>Could not open the catalogue &apos;%1&apos;.
<byte value="xd"/>%2</translation>
    </message>
    <message>
        <source>Файл «%1» не является пригодным каталогом.
<byte value="xd"/>%2</source>
        <translation>The file &apos;%1&apos; is not a usable catalogue.
<byte value="xd"/>%2</translation>
    </message>
</context>
<context>
    <name>StagedFile</name>
    <message>
        <source>Не удалось записать «%1»: в «%2» нельзя создать новый файл (%3).</source>
        <translation>Could not write &apos;%1&apos;: no new file can be made in &apos;%2&apos; (%3).</translation>
    </message>
    <message>
        <source>папка</source>
        <translation>a folder</translation>
    </message>
    <message>
        <source>символьное устройство</source>
        <translation>a character device</translation>
    </message>
    <message>
        <source>блочное устройство</source>
        <translation>a block device</translation>
    </message>
    <message>
        <source>именованный канал (FIFO)</source>
        <translation>a FIFO (named pipe)</translation>
    </message>
    <message>
        <source>сокет</source>
        <translation>a socket</translation>
    </message>
    <message>
        <source>не обычный файл</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>символическая ссылка, по которой нельзя пройти</source>
        <translation>a symbolic link that cannot be followed</translation>
    </message>
    <message>
        <source>символическая ссылка на: %1</source>
        <translation>a symbolic link to %1</translation>
    </message>
    <message>
        <source>«%1» — %2, а не обычный файл; он оставлен как есть.</source>
        <translation>&apos;%1&apos; is %2, not a regular file; it is left untouched.</translation>
    </message>
    <message>
        <source>«%1» уже есть; он оставлен как есть.</source>
        <translation>&apos;%1&apos; already exists; it is left untouched.</translation>
    </message>
    <message>
        <source>нет свободного временного имени</source>
        <translation>no free temporary name</translation>
    </message>
    <message>
        <source>Не удалось записать «%1»: %2</source>
        <translation>Could not write &apos;%1&apos;: %2</translation>
    </message>
</context>
<context>
    <name>ToolRunDialog</name>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>Transaction</name>
    <message>
        <source>Связь с сервером каталога «%1» прервалась во время сохранения. Программа подключилась снова и проверила: диск сохранён.</source>
        <translation>The connection to the catalogue&apos;s server &apos;%1&apos; broke during the save. The program connected again and checked: the disc was saved.</translation>
    </message>
    <message>
        <source>Связь с сервером каталога «%1» прервалась во время сохранения. Программа подключилась снова и проверила: диск не сохранён. Введённое осталось на экране, сохраните его ещё раз.</source>
        <translation>The connection to the catalogue&apos;s server &apos;%1&apos; broke during the save. The program connected again and checked: the disc was not saved. What you typed is still on the screen; save it again.</translation>
    </message>
    <message>
        <source>Связь с сервером каталога «%1» прервалась во время сохранения, и сервер пока недоступен: неизвестно, сохранён ли диск. Программа проверит это при следующем действии и не сохранит его дважды.</source>
        <translation>The connection to the catalogue&apos;s server &apos;%1&apos; broke during the save, and the server is not reachable yet: it is not known whether the disc was saved. The program will check at the next action and will not save it twice.</translation>
    </message>
    <message>
        <source>Ожидание ответа сервера каталога «%1» на сохранение отменено, а сервер не ответил: неизвестно, сохранён ли диск. Программа проверит это при следующем действии и не сохранит его дважды.</source>
        <translation>Waiting for the catalogue&apos;s server &apos;%1&apos; to answer the save was cancelled, and the server did not answer: it is not known whether the disc was saved. The program will check at the next action and will not save it twice.</translation>
    </message>
    <message>
        <source>Связь с сервером каталога «%1» прервалась во время удаления. Программа подключилась снова и проверила: диск удалён.</source>
        <translation>The connection to the catalogue&apos;s server &apos;%1&apos; broke during the delete. The program connected again and checked: the disc was deleted.</translation>
    </message>
    <message>
        <source>Связь с сервером каталога «%1» прервалась, когда диск возвращался в каталог. Программа подключилась снова и проверила: диск возвращён.</source>
        <translation>The connection to the catalogue&apos;s server &apos;%1&apos; broke while the disc was being put back. The program connected again and checked: the disc was put back.</translation>
    </message>
    <message>
        <source>Связь с сервером каталога «%1» прервалась во время удаления. Программа подключилась снова и проверила: диск не удалён.</source>
        <translation>The connection to the catalogue&apos;s server &apos;%1&apos; broke during the delete. The program connected again and checked: the disc was not deleted.</translation>
    </message>
    <message>
        <source>Связь с сервером каталога «%1» прервалась, когда диск возвращался в каталог. Программа подключилась снова и проверила: диск не возвращён, его можно вернуть ещё раз.</source>
        <translation>The connection to the catalogue&apos;s server &apos;%1&apos; broke while the disc was being put back. The program connected again and checked: the disc was not put back; it can be put back again.</translation>
    </message>
    <message>
        <source>Ожидание ответа сервера каталога «%1» на удаление отменено, а сервер не ответил: неизвестно, удалён ли диск. Когда сервер ответит, список покажет это.</source>
        <translation>Waiting for the catalogue&apos;s server &apos;%1&apos; to answer the delete was cancelled, and the server did not answer: it is not known whether the disc was deleted. Once the server answers, the list will show it.</translation>
    </message>
    <message>
        <source>Ожидание ответа сервера каталога «%1» отменено, когда диск возвращался в каталог, а сервер не ответил: неизвестно, возвращён ли диск. Когда сервер ответит, список покажет это.</source>
        <translation>Waiting for the catalogue&apos;s server &apos;%1&apos; was cancelled while the disc was being put back, and the server did not answer: it is not known whether the disc was put back. Once the server answers, the list will show it.</translation>
    </message>
    <message>
        <source>Связь с сервером каталога «%1» прервалась во время удаления, и сервер пока недоступен: неизвестно, удалён ли диск. Когда сервер вернётся, список покажет это.</source>
        <translation>The connection to the catalogue&apos;s server &apos;%1&apos; broke during the delete, and the server is not reachable yet: it is not known whether the disc was deleted. Once the server is back, the list will show it.</translation>
    </message>
    <message>
        <source>Связь с сервером каталога «%1» прервалась, когда диск возвращался в каталог, и сервер пока недоступен: неизвестно, возвращён ли диск. Когда сервер вернётся, список покажет это.</source>
        <translation>The connection to the catalogue&apos;s server &apos;%1&apos; broke while the disc was being put back, and the server is not reachable yet: it is not known whether the disc was put back. Once the server is back, the list will show it.</translation>
    </message>
</context>
<context>
    <name>VelmoraRegistry</name>
    <message>
        <source>Недопустимый тип данных у «%1»</source>
        <translation>Invalid data type for &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Не удалось прочитать «%1»</source>
        <translation>Failed to get data for &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Не удалось записать «%1»</source>
        <translation>Failed to set data for &apos;%1&apos;</translation>
    </message>
    <message>
        <source>Недопустимый ключ настроек «%1»</source>
        <translation>Invalid settings key &apos;%1&apos;</translation>
    </message>
    <message>
        <source>такое имя значения нельзя сохранить</source>
        <translation>the value name cannot be stored</translation>
    </message>
</context>
<context>
    <name>dmBase</name>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Завершить работу с программой ( ALT + F4 )</source>
        <translation>End the work with the program ( ALT + F4 )</translation>
    </message>
    <message>
        <source>Каталог «%1» повреждён, и программа больше ничего в него не записывает.
<byte value="xd"/>Выбрать другой каталог? Если нет, этот каталог останется открытым только для чтения.</source>
        <translation>The catalogue &apos;%1&apos; is damaged, and the program writes nothing more to it.
<byte value="xd"/>Choose another catalogue? If not, this catalogue stays open read-only.</translation>
    </message>
    <message>
        <source>
<byte value="xd"/>Открыть его только для чтения? Если нет, можно выбрать другой каталог.</source>
        <translation>
<byte value="xd"/>Open it read-only? If not, another catalogue can be chosen.</translation>
    </message>
    <message>
        <source>Путь к базе данных не задан
<byte value="xd"/>либо задан неверно.</source>
        <translation>The database path is not set
<byte value="xd"/>or is set wrongly.</translation>
    </message>
    <message>
        <source>Путь «%1» записан на компьютере с Windows; на этом компьютере он никуда не ведёт.</source>
        <translation>The path &apos;%1&apos; was stored on a Windows computer; on this computer it leads nowhere.</translation>
    </message>
    <message>
        <source>Файла «%1» нет: он удалён или перемещён.</source>
        <translation>The file &apos;%1&apos; is not there: it was deleted or moved.</translation>
    </message>
    <message>
        <source>«%1» — %2, а не файл каталога.</source>
        <translation>&apos;%1&apos; is %2, not a catalogue file.</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Try again</translation>
    </message>
    <message>
        <source>Выбрать другой каталог…</source>
        <translation>Choose another catalogue…</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>аргумент %1 («%2») — не текст в UTF-8: байт %3 (0x%4) недопустим. Имена файлов передаются в UTF-8.</source>
        <translation>argument %1 (&apos;%2&apos;) is not UTF-8 text: byte %3 (0x%4) is not allowed. File names are passed in UTF-8.</translation>
    </message>
    <message>
        <source>Создаёт и проверяет каталоги Velmora-Albarium: файлы или базы данных
на сервере PostgreSQL, заданные адресом</source>
        <translation>Makes and inspects Velmora-Albarium catalogues: files, or databases
on a PostgreSQL server named by an address</translation>
    </message>
    <message>
        <source>Команды:</source>
        <translation>Commands:</translation>
    </message>
    <message>
        <source>Показать эту справку или справку команды COMMAND.</source>
        <translation>Show this help, or the help of COMMAND.</translation>
    </message>
    <message>
        <source>после help указывается не больше одной команды</source>
        <translation>help takes at most the name of one command</translation>
    </message>
    <message>
        <source>help: неизвестная команда «%1»</source>
        <translation>help: unknown command &apos;%1&apos;</translation>
    </message>
    <message>
        <source>неизвестная команда «%1»</source>
        <translation>unknown command &apos;%1&apos;</translation>
    </message>
</context>
</TS>
