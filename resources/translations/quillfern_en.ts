<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Quillfern</name>
    <message numerus="yes">
        <source>%lld Minutes</source>
        <translation>
            <numerusform>%lld Minute</numerusform>
            <numerusform>%lld Minutes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld Hours</source>
        <translation>
            <numerusform>%lld Hour</numerusform>
            <numerusform>%lld Hours</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Moves this screenshot to Trash in %lld minutes.</source>
        <translation>
            <numerusform>Moves this screenshot to Trash in %lld minute.</numerusform>
            <numerusform>Moves this screenshot to Trash in %lld minutes.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Moves this screenshot to Trash in %lld hours.</source>
        <translation>
            <numerusform>Moves this screenshot to Trash in %lld hour.</numerusform>
            <numerusform>Moves this screenshot to Trash in %lld hours.</numerusform>
        </translation>
    </message>
    <message>
        <source>shortcut.separator</source>
        <translation>-</translation>
    </message>
    <message>
        <source>key.delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>filename.fallback-stem</source>
        <translation>Screenshot</translation>
    </message>
</context>
</TS>
