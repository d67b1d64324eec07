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
    <message numerus="yes">
        <source>%lld expired screenshots couldn’t be moved to Trash. Quillfern will try again.</source>
        <extracomment>Inbox banner when expired Temporary screenshots couldn&apos;t be moved to the Trash. The count comes first.</extracomment>
        <translation>
            <numerusform>%lld expired screenshot couldn’t be moved to Trash. Quillfern will try again.</numerusform>
            <numerusform>%lld expired screenshots couldn’t be moved to Trash. Quillfern will try again.</numerusform>
        </translation>
    </message>
    <message>
        <source>filename.fallback-stem</source>
        <translation>Screenshot</translation>
    </message>
    <message>
        <source>shortcut.separator</source>
        <extracomment>Separator between spelled-out key names in a shortcut read by VoiceOver and shown in Settings &gt; Keyboard, as in “Control-Shift-Command-B”. English uses a hyphen with no spaces. Use your language’s standard separator for key combinations.</extracomment>
        <translation>+</translation>
    </message>
    <message>
        <source>key.delete</source>
        <extracomment>Spelled-out name of the Delete (⌫) key, not the Delete action. Shown in the shortcut recorder in Settings &gt; Keyboard, such as “⌥⌘Delete”, and read by VoiceOver, as in “Option-Command-Delete”. Use Apple’s standard localized key name.</extracomment>
        <translation>Backspace</translation>
    </message>
    <message>
        <source>Include Command, Control, or Option.</source>
        <extracomment>Message under the shortcut recorder in Settings &gt; Keyboard when the recorded shortcut has no Command, Control, or Option key.</extracomment>
        <translation>Include Ctrl, Super, or Alt.</translation>
    </message>
    <message>
        <source>Option shortcuts type special characters. Add Command or Control.</source>
        <extracomment>Message under the shortcut recorder in Settings &gt; Keyboard when the recorded shortcut uses Option without Command or Control.</extracomment>
        <translation>Alt shortcuts type special characters. Add Ctrl or Super.</translation>
    </message>
</context>
</TS>
