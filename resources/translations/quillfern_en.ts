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
        <source>%lld screenshots are still waiting for a decision. They’ll be waiting again the next time you open Quillfern, but a screenshot you take while it’s closed is saved without a popup.</source>
        <extracomment>Message of the alert shown when quitting Quillfern while screenshots are still waiting for a decision in the popup. %lld is how many are waiting. Nothing is lost by quitting: the point is that Quillfern stops watching, so a screenshot taken while it isn’t running never gets a popup. Don’t phrase it as an error. Plural: vary by the number.</extracomment>
        <translation>
            <numerusform>%lld screenshot is still waiting for a decision. It’ll be waiting again the next time you open Quillfern, but a screenshot you take while it’s closed is saved without a popup.</numerusform>
            <numerusform>%lld screenshots are still waiting for a decision. They’ll be waiting again the next time you open Quillfern, but a screenshot you take while it’s closed is saved without a popup.</numerusform>
        </translation>
    </message>
    <message>
        <source>Quillfern watches the folder where macOS saves screenshots.</source>
        <extracomment>First of three one-line facts in the first-run window. Sentence case.</extracomment>
        <translation>Quillfern watches the folder where your screenshot tool saves screenshots.</translation>
    </message>
    <message>
        <source>Descriptions and names are created on your Mac.</source>
        <extracomment>Third of three one-line facts in the first-run window: image descriptions and suggested file names are made on the person’s own Mac, not in a cloud service. Sentence case.</extracomment>
        <translation>Descriptions and names are created on this computer.</translation>
    </message>
    <message>
        <source>macOS shows a floating thumbnail after each capture. Quillfern’s popup appears sooner with it turned off. Quillfern doesn’t change the floating thumbnail setting for you.</source>
        <extracomment>Tip in the first-run window about the macOS Show Floating Thumbnail setting. Use Apple’s localized name for that setting.</extracomment>
        <translation>Some screenshot tools show a preview after each capture. Quillfern’s popup appears sooner with it turned off. Quillfern doesn’t change your screenshot tool’s settings for you.</translation>
    </message>
    <message>
        <source>Open the macOS Screenshot app, where Options holds Show Floating Thumbnail</source>
        <extracomment>Tooltip of the Open Screenshot Options button.</extracomment>
        <translation>Open your screenshot tool’s settings, where its preview after each capture is turned off</translation>
    </message>
</context>
</TS>
