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
    <message>
        <source>Downloading from iCloud…</source>
        <extracomment>Note in the Inbox detail while a screenshot’s image is being downloaded from iCloud.</extracomment>
        <translation>Downloading from the cloud drive…</translation>
    </message>
    <message>
        <source>The image hasn’t arrived yet. iCloud still has the request, so it will finish downloading once this Mac is back online.</source>
        <extracomment>Note in the Inbox detail when a download the person asked for hasn’t finished yet; not an error.</extracomment>
        <translation>The image hasn’t arrived yet. The cloud drive still has the request, so it will finish downloading once this computer is back online.</translation>
    </message>
    <message>
        <source>iCloud couldn’t start the download, so the image is still in iCloud. Try again, or open the screenshot in Finder to download it.</source>
        <extracomment>Note in the Inbox detail when iCloud didn’t accept the request to download a screenshot’s image.</extracomment>
        <translation>The cloud drive couldn’t start the download, so the image is still in the cloud. Try again, or open the screenshot in the file manager to download it.</translation>
    </message>
    <message>
        <source>Not downloaded. The image is in iCloud, not on this Mac, so it can’t be shown or copied here.</source>
        <extracomment>Note in the Inbox detail for a screenshot whose image is in iCloud only.</extracomment>
        <translation>Not downloaded. The image is in the cloud drive, not on this computer, so it can’t be shown or copied here.</translation>
    </message>
    <message>
        <source>Not downloaded. The image isn’t on this Mac, so it can’t be shown or copied here. Open it in Finder to download it.</source>
        <extracomment>Note in the Inbox detail for a screenshot whose image another file provider keeps off this computer.</extracomment>
        <translation>Not downloaded. The image isn’t on this computer, so it can’t be shown or copied here. Open it in the file manager to download it.</translation>
    </message>
    <message>
        <source>Ask iCloud to download this screenshot’s image to this Mac</source>
        <extracomment>Tooltip of the Download button in the Inbox detail.</extracomment>
        <translation>Ask the cloud drive to download this screenshot’s image to this computer</translation>
    </message>
    <message>
        <source>Show in Finder</source>
        <extracomment>Button that shows a screenshot’s file in the file manager.</extracomment>
        <translation>Show in File Manager</translation>
    </message>
    <message>
        <source>Show this screenshot’s file in the Finder</source>
        <extracomment>Tooltip of the Show in Finder button.</extracomment>
        <translation>Show this screenshot’s file in the file manager</translation>
    </message>
    <message>
        <source>Choose the folder where macOS saves screenshots so Quillfern can find new ones.</source>
        <extracomment>Inbox notice while no screenshot folder is chosen.</extracomment>
        <translation>Choose the folder where your screenshot tool saves screenshots so Quillfern can find new ones.</translation>
    </message>
    <message>
        <source>No screenshots have arrived yet. macOS saves screenshots to %@, not the folder Quillfern watches.</source>
        <extracomment>Inbox notice when no screenshot has arrived and the system saves screenshots to another folder. %@ is that folder’s name.</extracomment>
        <translation>No screenshots have arrived yet. Your screenshot tool saves screenshots to %@, not the folder Quillfern watches.</translation>
    </message>
    <message>
        <source>Quillfern watches the folder where macOS saves screenshots. Your normal screenshot shortcuts stay unchanged.</source>
        <extracomment>Text of the Inbox’s first-run screen.</extracomment>
        <translation>Quillfern watches the folder where your screenshot tool saves screenshots. Your normal screenshot shortcuts stay unchanged.</translation>
    </message>
    <message>
        <source>Arrived in your screenshot folder instead of being taken on this Mac, so Quillfern saved it without asking.</source>
        <extracomment>Note in the Inbox detail of a screenshot that was copied or synced into the folder rather than taken here.</extracomment>
        <translation>Arrived in your screenshot folder instead of being taken on this computer, so Quillfern saved it without asking.</translation>
    </message>
    <message>
        <source>Copy this screenshot so it can be pasted into another app or into Finder</source>
        <extracomment>Tooltip of Copy Screenshot.</extracomment>
        <translation>Copy this screenshot so it can be pasted into another app or into the file manager</translation>
    </message>
    <message>
        <source>Send this screenshot with Mail, Messages, AirDrop, or another service</source>
        <extracomment>Tooltip of Share.</extracomment>
        <translation>Open this screenshot with your default app, from where you can send it on</translation>
    </message>
    <message>
        <source>Drag this screenshot into another app to put its file there. Command-C copies it.</source>
        <extracomment>Spoken hint of an Inbox row that can be dragged. Command-C is the Copy Screenshot shortcut.</extracomment>
        <translation>Drag this screenshot into another app to put its file there. Ctrl+C copies it.</translation>
    </message>
    <message>
        <source>Take a screenshot with Shift-Command-3, 4, or 5. It will appear here.</source>
        <extracomment>Placeholder description of the Inbox detail while the Inbox is empty: how to take a screenshot.</extracomment>
        <translation>Take a screenshot with your screenshot tool or the Print Screen key. It will appear here.</translation>
    </message>
    <message numerus="yes">
        <source>%lld screenshots have images that are in iCloud rather than on this Mac.</source>
        <extracomment>Part of the message when Extract Text skipped screenshots whose images are in iCloud only. %lld is the number of such screenshots; translations vary with the number.</extracomment>
        <translation>
            <numerusform>%lld screenshot has an image that is in the cloud drive rather than on this computer.</numerusform>
            <numerusform>%lld screenshots have images that are in the cloud drive rather than on this computer.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld screenshots are on a disk or in a folder that isn’t available.</source>
        <extracomment>Part of the message when Extract Text skipped screenshots whose files can’t be reached. %lld is the number of such screenshots; translations vary with the number.</extracomment>
        <translation>
            <numerusform>%lld screenshot is on a disk or in a folder that isn’t available.</numerusform>
            <numerusform>%lld screenshots are on a disk or in a folder that isn’t available.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Read the text in %lld screenshots.</source>
        <extracomment>Spoken when Extract Text over several screenshots has finished. %lld is the number of screenshots read; translations vary with the number.</extracomment>
        <translation>
            <numerusform>Read the text in %lld screenshot.</numerusform>
            <numerusform>Read the text in %lld screenshots.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld screenshots</source>
        <extracomment>Subtitle of the Inbox window: how many screenshots the list shows. Translations vary with the number.</extracomment>
        <translation>
            <numerusform>%lld screenshot</numerusform>
            <numerusform>%lld screenshots</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld Screenshots Selected</source>
        <extracomment>Heading of the Inbox’s selection pane. %lld is how many screenshots are selected; translations vary with the number.</extracomment>
        <translation>
            <numerusform>%lld Screenshot Selected</numerusform>
            <numerusform>%lld Screenshots Selected</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld waiting for a decision</source>
        <extracomment>Summary line in the Inbox’s selection pane. %lld is how many selected screenshots wait for a Keep or Temporary decision.</extracomment>
        <translation>
            <numerusform>%lld waiting for a decision</numerusform>
            <numerusform>%lld waiting for a decision</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld Temporary</source>
        <extracomment>Summary line in the Inbox’s selection pane. %lld is how many selected screenshots are Temporary.</extracomment>
        <translation>
            <numerusform>%lld Temporary</numerusform>
            <numerusform>%lld Temporary</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld Saved</source>
        <extracomment>Summary line in the Inbox’s selection pane. %lld is how many selected screenshots are Saved.</extracomment>
        <translation>
            <numerusform>%lld Saved</numerusform>
            <numerusform>%lld Saved</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld unavailable</source>
        <extracomment>Summary line in the Inbox’s selection pane. %lld is how many selected screenshots can’t be reached; translations vary with the number.</extracomment>
        <translation>
            <numerusform>%lld unavailable</numerusform>
            <numerusform>%lld unavailable</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Reading text in %lld screenshots…</source>
        <extracomment>Label of the progress bar while Extract Text reads several screenshots. %lld is how many; translations vary with the number.</extracomment>
        <translation>
            <numerusform>Reading text in %lld screenshot…</numerusform>
            <numerusform>Reading text in %lld screenshots…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld screenshots will be deleted from their folders and removed from Quillfern. This can’t be undone.</source>
        <extracomment>Message of the Inbox’s confirmation before several screenshots are deleted. %lld is how many; translations vary with the number.</extracomment>
        <translation>
            <numerusform>%lld screenshot will be deleted from its folder and removed from Quillfern. This can’t be undone.</numerusform>
            <numerusform>%lld screenshots will be deleted from their folders and removed from Quillfern. This can’t be undone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld screenshots will be removed from their folders and from Quillfern. You can recover them from Trash.</source>
        <extracomment>Message of the Inbox’s confirmation before several screenshots are moved to the Trash. %lld is how many; translations vary with the number.</extracomment>
        <translation>
            <numerusform>%lld screenshot will be removed from its folder and from Quillfern. You can recover it from Trash.</numerusform>
            <numerusform>%lld screenshots will be removed from their folders and from Quillfern. You can recover them from Trash.</numerusform>
        </translation>
    </message>
</context>
</TS>
