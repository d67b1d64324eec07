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
    <message>
        <source>The macOS filename</source>
        <extracomment>Settings choice after "New screenshots keep": the name the system gave the screenshot.</extracomment>
        <translation>The original filename</translation>
    </message>
    <message>
        <source>macOS or most apps already use this shortcut. Choose a different shortcut.</source>
        <extracomment>Message under the shortcut recorder in Settings &gt; Keyboard when the recorded shortcut is reserved by macOS or common app commands.</extracomment>
        <translation>Your desktop or most apps already use this shortcut. Choose a different shortcut.</translation>
    </message>
    <message>
        <source>Descriptions need Apple Intelligence, which is turned off in System Settings. You can rename the screenshot yourself.</source>
        <extracomment>Analysis note shown for a screenshot when Apple Intelligence is turned off, so no description was created.</extracomment>
        <translation>Descriptions need a local model server with a vision model, which isn’t running. You can rename the screenshot yourself.</translation>
    </message>
    <message>
        <source>This Mac can’t create on-device descriptions. You can rename the screenshot yourself.</source>
        <extracomment>Analysis note shown for a screenshot when this Mac doesn’t support the on-device language model.</extracomment>
        <translation>This computer has no local model server running. You can rename the screenshot yourself.</translation>
    </message>
    <message>
        <source>Apple’s on-device safety check stopped a description for this screenshot. You can rename it yourself.</source>
        <extracomment>Analysis note shown for a screenshot when Apple’s on-device safety check declined to describe it.</extracomment>
        <translation>The local model’s safety check stopped a description for this screenshot. You can rename it yourself.</translation>
    </message>
    <message>
        <source>Apple Intelligence isn’t available on this Mac, so there’s no description. Extract Text still works.</source>
        <extracomment>Shown in the Inbox for a screenshot without description when the on-device model can’t run on this computer.</extracomment>
        <translation>No local model server with a vision model is running, so there’s no description. Extract Text still works.</translation>
    </message>
    <message>
        <source>The image isn’t on this Mac. Choose Download, or open the screenshot in Finder, to bring it back.</source>
        <extracomment>Tooltip of the “Not Downloaded” placeholder shown in place of a screenshot preview when a file provider such as iCloud Drive has evicted the image. Download is the command of that name, which is offered for iCloud Drive. Quillfern downloads a screenshot only when the person chooses Download: don’t suggest it does so on its own.</extracomment>
        <translation>The image isn’t on this computer. Choose Download, or open the screenshot in the file manager, to bring it back.</translation>
    </message>
    <message numerus="yes">
        <source>%lld more</source>
        <extracomment>How many more screenshots wait after the one shown in the popup, beside its title.</extracomment>
        <translation>
            <numerusform>%lld more</numerusform>
            <numerusform>%lld more</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld more screenshots waiting</source>
        <extracomment>What a screen reader says for the count of screenshots waiting after the one in the popup.</extracomment>
        <translation>
            <numerusform>%lld more screenshot waiting</numerusform>
            <numerusform>%lld more screenshots waiting</numerusform>
        </translation>
    </message>
    <message>
        <source>Copy this screenshot so it can be pasted into another app or into Finder</source>
        <extracomment>Tooltip of the popup&apos;s Copy button, and of Copy Screenshot in the Screenshot menu and the Inbox&apos;s context menu.</extracomment>
        <translation>Copy this screenshot so it can be pasted into another app or into the file manager</translation>
    </message>
    <message>
        <source>Moves only this image to Trash, without asking. You can restore it from Trash in Finder.</source>
        <extracomment>Screen-reader hint of the popup&apos;s Move to Trash button.</extracomment>
        <translation>Moves only this image to Trash, without asking. You can restore it from Trash in the file manager.</translation>
    </message>
    <message>
        <source>Send this screenshot with Mail, Messages, AirDrop, or another service</source>
        <extracomment>Tooltip of the Share button over the popup&apos;s preview.</extracomment>
        <translation>Open this screenshot in the app your desktop uses for it</translation>
    </message>
    <message>
        <source>Opens the share menu for the picture in the preview, under the name in the Filename field.</source>
        <extracomment>Screen-reader hint of the Share button over the popup&apos;s preview.</extracomment>
        <translation>Opens the picture in the preview in the app your desktop uses for it, under the name in the Filename field.</translation>
    </message>
</context>
</TS>
