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
        <translation>Shortcuts with only Alt are used by menus. Add Ctrl or Super.</translation>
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
        <source>macOS saves screenshots here. Choose it to let Quillfern watch it.</source>
        <extracomment>Message of the folder picker when it opens at the folder where screenshots are saved.</extracomment>
        <translation>Your screenshot tool saves screenshots here. Choose it to let Quillfern watch it.</translation>
    </message>
    <message>
        <source>Couldn’t Change Where macOS Saves Screenshots</source>
        <extracomment>Title of the Settings error when changing where screenshots are saved fails.</extracomment>
        <translation>Couldn’t Change Where Screenshots Are Saved</translation>
    </message>
    <message>
        <source>This copy of Quillfern isn’t allowed to change where macOS saves screenshots. Change it in Screenshot (⇧⌘5) › Options instead.</source>
        <extracomment>Message of that error.</extracomment>
        <translation>This copy of Quillfern can’t change where your screenshot tool saves screenshots. Change it in your screenshot tool’s settings instead.</translation>
    </message>
    <message>
        <source>macOS refused the change, and the setting is unchanged. Change it in Screenshot (⇧⌘5) › Options instead.</source>
        <extracomment>Message of the Settings error when the new location could not be written.</extracomment>
        <translation>Your screenshot tool’s setting couldn’t be written, and it is unchanged. Change it in your screenshot tool’s settings instead.</translation>
    </message>
    <message>
        <source>macOS still doesn’t save screenshots to “%@”. Change it in Screenshot (⇧⌘5) › Options instead.</source>
        <extracomment>Message of the Settings error when the location was written but screenshots still go elsewhere; %@ is the folder&apos;s name.</extracomment>
        <translation>Your screenshot tool still doesn’t save screenshots to “%@”. Change it in your screenshot tool’s settings instead.</translation>
    </message>
    <message>
        <source>macOS still saves screenshots to the folder Quillfern chose. Change it back in Screenshot (⇧⌘5) › Options.</source>
        <extracomment>Message of that error.</extracomment>
        <translation>Your screenshot tool still saves screenshots to the folder Quillfern chose. Change it back in your screenshot tool’s settings.</translation>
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
        <source>Use the arrow keys to move the selection. Hold Shift to move 10 pixels at a time. Hold Option to change its size.</source>
        <extracomment>VoiceOver hint of the crop area in the crop editor.</extracomment>
        <translation>Use the arrow keys to move the selection. Hold Shift to move 10 pixels at a time. Hold Alt to change its size.</translation>
    </message>
    <message>
        <source>“%@” moves to Trash, and the cropped image takes its name. You can put the original back from Trash in Finder.</source>
        <extracomment>Message of the confirmation shown after choosing Replace Original… in the crop editor. %@ is the original screenshot’s file name, with its extension. Use the standard Finder name for Trash.</extracomment>
        <translation>“%@” moves to the Trash, and the cropped image takes its name. You can put the original back from the Trash in the file manager.</translation>
    </message>
    <message numerus="yes">
        <source>Dismiss after %lld seconds</source>
        <extracomment>Settings &gt; Popup label of the seconds field. %lld is the number of seconds; translations vary with it.</extracomment>
        <translation>
            <numerusform>Dismiss after %lld second</numerusform>
            <numerusform>Dismiss after %lld seconds</numerusform>
        </translation>
    </message>
    <message>
        <source>When it’s hidden, open Quillfern from the Applications folder to see the Inbox and Settings.</source>
        <extracomment>Footer under the menu bar toggle in Settings &gt; General.</extracomment>
        <translation>When it’s hidden, open Quillfern from your applications menu to see the Inbox and Settings.</translation>
    </message>
    <message>
        <source>Waiting for your approval in Login Items settings.</source>
        <extracomment>Settings &gt; General, under &quot;Open Quillfern at login&quot; while the system waits for the person to approve it.</extracomment>
        <translation>Waiting for your approval in your desktop’s startup applications.</translation>
    </message>
    <message>
        <source>Opening at login isn’t available for this copy of Quillfern. Move Quillfern to the Applications folder and try again.</source>
        <extracomment>Settings &gt; General, under &quot;Open Quillfern at login&quot; when this copy of Quillfern can&apos;t be registered to open at login.</extracomment>
        <translation>Opening at login isn’t available for this copy of Quillfern: its program file can’t be found. Reinstall Quillfern and try again.</translation>
    </message>
    <message>
        <source>Open Login Items Settings</source>
        <extracomment>Button in Settings &gt; General under &quot;Open Quillfern at login&quot; while opening at login waits for the person&apos;s approval.</extracomment>
        <translation>Open Startup Applications</translation>
    </message>
    <message>
        <source>If no suggested name is ready, the macOS filename is used.</source>
        <extracomment>Second footer line of the Naming section in Settings &gt; General, shown while new screenshots keep the suggested filename.</extracomment>
        <translation>If no suggested name is ready, the original filename is used.</translation>
    </message>
    <message>
        <source>Choose the folder where macOS saves screenshots</source>
        <extracomment>Tooltip of Choose… in Settings &gt; Screenshots.</extracomment>
        <translation>Choose the folder where your screenshot tool saves screenshots</translation>
    </message>
    <message>
        <source>Use the same folder that the macOS Screenshot app saves to.</source>
        <extracomment>Footer of the Folder section in Settings &gt; Screenshots.</extracomment>
        <translation>Use the same folder that your screenshot tool saves to.</translation>
    </message>
    <message>
        <source>Quillfern moves screenshots to the Trash, where Finder’s Put Back brings them back. Each of these skips it for one kind of deletion, and a screenshot that is deleted can’t be recovered. Delete Immediately and Move to Trash ask first. A Temporary screenshot’s time running out doesn’t.</source>
        <extracomment>Footer of the Trash section in Settings &gt; Screenshots.</extracomment>
        <translation>Quillfern moves screenshots to the Trash, where the file manager’s Restore brings them back. Each of these skips it for one kind of deletion, and a screenshot that is deleted can’t be recovered. Delete Immediately and Move to Trash ask first. A Temporary screenshot’s time running out doesn’t.</translation>
    </message>
    <message>
        <source>macOS shows a floating thumbnail after each capture. Quillfern’s popup appears sooner with it turned off. Turn it off in Screenshot (⇧⌘5) › Options. Quillfern doesn’t change the floating thumbnail setting for you.</source>
        <extracomment>Footer of the Floating Thumbnail section in Settings &gt; Screenshots.</extracomment>
        <translation>Some screenshot tools show a floating preview after each capture. Quillfern’s popup appears sooner with it turned off. Turn it off in your screenshot tool’s settings. Quillfern doesn’t change that setting for you.</translation>
    </message>
    <message>
        <source>Every screenshot taken on this Mac will be saved there from now on, in every app, not only in Quillfern. You can change it back in Screenshot (⇧⌘5) › Options, or here in Quillfern.</source>
        <extracomment>Message of the confirmation before Quillfern changes where the screenshot tool saves.</extracomment>
        <translation>Every screenshot your screenshot tool takes will be saved there from now on, not only the ones Quillfern sees. You can change it back in your screenshot tool’s settings, or here in Quillfern.</translation>
    </message>
    <message>
        <source>Matches where macOS saves screenshots</source>
        <extracomment>Settings &gt; Screenshots, when the watched folder is the one the screenshot tool saves to.</extracomment>
        <translation>Matches where your screenshot tool saves screenshots</translation>
    </message>
    <message>
        <source>macOS saves screenshots to %@</source>
        <extracomment>Settings &gt; Screenshots, when the screenshot tool saves to another folder than the watched one. %@ is the tool&apos;s folder.</extracomment>
        <translation>Your screenshot tool saves screenshots to %@</translation>
    </message>
    <message>
        <source>Or change it in Screenshot (⇧⌘5) › Options.</source>
        <extracomment>Hint under the folder mismatch notice in Settings &gt; Screenshots.</extracomment>
        <translation>Or change it in your screenshot tool’s settings.</translation>
    </message>
    <message>
        <source>macOS now saves screenshots to %@</source>
        <extracomment>Settings &gt; Screenshots, after Quillfern changed where screenshots are saved. %@ is the new folder.</extracomment>
        <translation>Your screenshot tool now saves screenshots to %@</translation>
    </message>
    <message>
        <source>Save every screenshot on this Mac in this folder</source>
        <extracomment>Tooltip of the Save Screenshots Here… button in Settings &gt; Screenshots.</extracomment>
        <translation>Have your screenshot tool save every screenshot in this folder</translation>
    </message>
    <message>
        <source>This shortcut includes Control-Option, which VoiceOver also uses.</source>
        <extracomment>Settings &gt; Keyboard note when the review shortcut includes both Control and Option.</extracomment>
        <translation>This shortcut includes Super+Alt, which screen reader shortcuts also use.</translation>
    </message>
    <message>
        <source>Descriptions and filename suggestions use Apple Intelligence on this Mac. Screenshot content isn’t sent to a cloud service.</source>
        <extracomment>Footer of Settings &gt; Intelligence.</extracomment>
        <translation>Descriptions and filename suggestions use a local model server on this computer. Screenshot content isn’t sent to a cloud service.</translation>
    </message>
    <message>
        <source>Apple Intelligence is turned off in System Settings, so screenshots aren’t described. Text extraction still works.</source>
        <extracomment>Settings &gt; Intelligence note when the on-device model is turned off.</extracomment>
        <translation>The local model server is turned off, so screenshots aren’t described. Text extraction still works.</translation>
    </message>
    <message>
        <source>Apple Intelligence is still getting ready. Descriptions start once it has finished.</source>
        <extracomment>Settings &gt; Intelligence note while the on-device model isn&apos;t ready yet.</extracomment>
        <translation>The local model server has no vision model yet. Descriptions start once one is installed.</translation>
    </message>
    <message>
        <source>This Mac can’t create on-device descriptions. Text extraction still works.</source>
        <extracomment>Settings &gt; Intelligence note when this computer can&apos;t run the on-device model.</extracomment>
        <translation>No local model server is running on this computer, so screenshots aren’t described. Text extraction still works.</translation>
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
        <source>Screenshot ready for a decision. %lld more waiting. Press %@ to review it.</source>
        <extracomment>Spoken when the screenshot popup appears while more screenshots wait. %lld is how many more wait; %@ is the review shortcut spelled out key by key.</extracomment>
        <translation>
            <numerusform>Screenshot ready for a decision. %lld more waiting. Press %@ to review it.</numerusform>
            <numerusform>Screenshot ready for a decision. %lld more waiting. Press %@ to review it.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Screenshot ready for a decision. %lld more waiting.</source>
        <extracomment>Spoken when the screenshot popup appears while more screenshots wait and no review shortcut is set. %lld is how many more wait.</extracomment>
        <translation>
            <numerusform>Screenshot ready for a decision. %lld more waiting.</numerusform>
            <numerusform>Screenshot ready for a decision. %lld more waiting.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld screenshots are on a disk or in a folder that isn’t available.</source>
        <extracomment>Part of the message when Extract Text skipped screenshots whose files can’t be reached. %lld is the number of such screenshots; translations vary with the number.</extracomment>
        <extracomment>Sentence of a summary error when several screenshots couldn&apos;t be renamed or moved to the Trash because their disk or folder can&apos;t be reached. %lld is the count.</extracomment>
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
    <message numerus="yes">
        <source>%lld screenshots couldn’t be renamed. Check that you can change files in their folder.</source>
        <extracomment>Sentence of the error shown when Use Suggested Name couldn&apos;t rename several screenshots. %lld is the count.</extracomment>
        <translation>
            <numerusform>%lld screenshot couldn’t be renamed. Check that you can change files in its folder.</numerusform>
            <numerusform>%lld screenshots couldn’t be renamed. Check that you can change files in their folder.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld screenshots are open in the crop editor or a save dialog.</source>
        <extracomment>Sentence of the error shown when several screenshots couldn&apos;t be moved to the Trash or deleted because the crop editor or a save dialog has them open. %lld is the count.</extracomment>
        <translation>
            <numerusform>%lld screenshot is open in the crop editor or a save dialog.</numerusform>
            <numerusform>%lld screenshots are open in the crop editor or a save dialog.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld screenshots couldn’t be moved. Check that you can change files in their folder.</source>
        <extracomment>Sentence of the error shown when the file system refused to move several screenshots to the Trash, or to delete them. %lld is the count.</extracomment>
        <translation>
            <numerusform>%lld screenshot couldn’t be moved. Check that you can change files in its folder.</numerusform>
            <numerusform>%lld screenshots couldn’t be moved. Check that you can change files in their folder.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld screenshots have moved, and other items have their names; those were left alone.</source>
        <extracomment>Sentence of the error shown when other items now have the names of several screenshots, so those were not moved to the Trash, deleted or renamed. %lld is the count.</extracomment>
        <translation>
            <numerusform>%lld screenshot has moved, and another item has its name; it was left alone.</numerusform>
            <numerusform>%lld screenshots have moved, and other items have their names; those were left alone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld screenshots changed after you chose to throw them away, so they were left alone.</source>
        <extracomment>Sentence of the error shown when screenshots chosen for the Trash (or for deletion) before Quillfern last quit had changed by the time it could finish, so they were kept. %lld is the count.</extracomment>
        <translation>
            <numerusform>%lld screenshot changed after you chose to throw it away, so it was left alone.</numerusform>
            <numerusform>%lld screenshots changed after you chose to throw them away, so they were left alone.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%lld screenshots are on a drive that has no Trash; you can delete them immediately instead.</source>
        <extracomment>Sentence of the error shown when several screenshots are on drives that have no Trash. %lld is the count.</extracomment>
        <translation>
            <numerusform>%lld screenshot is on a drive that has no Trash; you can delete it immediately instead.</numerusform>
            <numerusform>%lld screenshots are on a drive that has no Trash; you can delete them immediately instead.</numerusform>
        </translation>
    </message>
    <message>
        <source>The image in “%@” isn’t on this Mac, so nothing was copied. Choose Download, or open it in Finder, then try again.</source>
        <extracomment>Message when a screenshot couldn&apos;t be copied because its image is stored only in the cloud drive, not on this computer. Download is the command of that name. %@ is the file name with its extension.</extracomment>
        <translation>The image in “%@” isn’t on this computer, so nothing was copied. Choose Download, or open it in the file manager, then try again.</translation>
    </message>
    <message>
        <source>%@ Check Quillfern in System Settings &gt; General &gt; Login Items &amp; Extensions, then try again.</source>
        <extracomment>Message of the Settings error when Launch at Login couldn&apos;t be changed. %@ is the system&apos;s reason, a full sentence.</extracomment>
        <translation>%@ Check Quillfern in your desktop’s startup applications, then try again.</translation>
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
        <source>Moves only this image to Trash, without asking. You can restore it from Trash in Finder.</source>
        <extracomment>Screen-reader hint of the popup&apos;s Move to Trash button.</extracomment>
        <translation>Moves only this image to Trash, without asking. You can restore it from Trash in the file manager.</translation>
    </message>
    <message>
        <source>Opens the share menu for the picture in the preview, under the name in the Filename field.</source>
        <extracomment>Screen-reader hint of the Share button over the popup&apos;s preview.</extracomment>
        <translation>Opens the picture in the preview in the app your desktop uses for it, under the name in the Filename field.</translation>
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
    <message>
        <source>Show Quillfern in the menu bar</source>
        <extracomment>Settings &gt; General toggle: whether the Quillfern item shows in the menu bar.</extracomment>
        <translation>Show Quillfern in the system tray</translation>
    </message>
    <message>
        <source>Quick Look</source>
        <extracomment>Screenshot menu item that previews the chosen screenshot.</extracomment>
        <translation>Preview</translation>
    </message>
    <message>
        <source>Quillfern can’t find the screenshot folder, but its screenshots are in %@. If that is the same folder renamed, choose it to keep finding new screenshots there.</source>
        <extracomment>Inbox notice when the screenshot folder isn’t at its place and a folder beside that place holds its screenshots (as when the folder was renamed). %@ is that folder’s name. The button opens the folder picker there; the close button hides the notice.</extracomment>
        <translation>Quillfern can’t find the screenshot folder, but its screenshots are in %@. If that is the same folder renamed, choose it to keep finding new screenshots there.</translation>
    </message>
</context>
<context>
    <name>QShortcut</name>
    <message>
        <source>Meta</source>
        <extracomment>Qt's name of the Super (logo) key in the shortcuts its menus show; Settings and the shortcut recorder call it Super.</extracomment>
        <translation>Super</translation>
    </message>
    <message>
        <source>Del</source>
        <extracomment>Qt's name of a key in the shortcuts its menus show, written as Settings and the shortcut recorder write it.</extracomment>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Ins</source>
        <extracomment>Qt's name of a key in the shortcuts its menus show, written as Settings and the shortcut recorder write it.</extracomment>
        <translation>Insert</translation>
    </message>
    <message>
        <source>Esc</source>
        <extracomment>Qt's name of a key in the shortcuts its menus show, written as Settings and the shortcut recorder write it.</extracomment>
        <translation>Escape</translation>
    </message>
    <message>
        <source>PgUp</source>
        <extracomment>Qt's name of a key in the shortcuts its menus show, written as Settings and the shortcut recorder write it.</extracomment>
        <translation>Page Up</translation>
    </message>
    <message>
        <source>PgDown</source>
        <extracomment>Qt's name of a key in the shortcuts its menus show, written as Settings and the shortcut recorder write it.</extracomment>
        <translation>Page Down</translation>
    </message>
    <message>
        <source>Left</source>
        <extracomment>Qt's name of a key in the shortcuts its menus show, written as Settings and the shortcut recorder write it.</extracomment>
        <translation>←</translation>
    </message>
    <message>
        <source>Right</source>
        <extracomment>Qt's name of a key in the shortcuts its menus show, written as Settings and the shortcut recorder write it.</extracomment>
        <translation>→</translation>
    </message>
    <message>
        <source>Up</source>
        <extracomment>Qt's name of a key in the shortcuts its menus show, written as Settings and the shortcut recorder write it.</extracomment>
        <translation>↑</translation>
    </message>
    <message>
        <source>Down</source>
        <extracomment>Qt's name of a key in the shortcuts its menus show, written as Settings and the shortcut recorder write it.</extracomment>
        <translation>↓</translation>
    </message>
</context>
</TS>
