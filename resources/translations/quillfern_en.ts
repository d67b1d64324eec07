<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>Quillfern</name>
    <message>
        <source>filename.fallback-stem</source>
        <extracomment>File name, without extension, for a new cropped image when the original name can’t be used. A number may follow it, as in “Screenshot 2”. It becomes a file name: don’t add slashes or colons.</extracomment>
        <translation>Screenshot</translation>
    </message>
</context>
</TS>
