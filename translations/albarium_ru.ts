<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU" sourcelanguage="ru_RU">
<context>
    <name>CatalogueCopy</name>
    <message numerus="yes">
        <source>В каталоге %1 уже %n дисков; он оставлен как был. Чтобы заменить его содержимое, добавьте --force.</source>
        <translation>
            <numerusform>В каталоге %1 уже %n диск; он оставлен как был. Чтобы заменить его содержимое, добавьте --force.</numerusform>
            <numerusform>В каталоге %1 уже %n диска; он оставлен как был. Чтобы заменить его содержимое, добавьте --force.</numerusform>
            <numerusform>В каталоге %1 уже %n дисков; он оставлен как был. Чтобы заменить его содержимое, добавьте --force.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CreateCommand</name>
    <message numerus="yes">
        <source>Создан каталог %1 с %n дисками.</source>
        <translation>
            <numerusform>Создан каталог %1 с %n диском.</numerusform>
            <numerusform>Создан каталог %1 с %n дисками.</numerusform>
            <numerusform>Создан каталог %1 с %n дисками.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>DataSize</name>
    <message numerus="yes">
        <source>%1 байт</source>
        <translation>
            <numerusform>%1 байт</numerusform>
            <numerusform>%1 байта</numerusform>
            <numerusform>%1 байт</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ExportXlsxCommand</name>
    <message numerus="yes">
        <source>Записано %n дисков в %1.</source>
        <translation>
            <numerusform>Записан %n диск в %1.</numerusform>
            <numerusform>Записано %n диска в %1.</numerusform>
            <numerusform>Записано %n дисков в %1.</numerusform>
        </translation>
    </message>
</context>
</TS>
