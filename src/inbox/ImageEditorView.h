#pragma once

namespace quillfern {

class ImageEditorView {
public:
    // Whether a window crop takes in the window's drop shadow: the crop editor's last choice, one
    // for the whole process, off at launch and never stored. The popup's Extract Window reads it.
    static inline bool rememberedIncludesShadow = false;
};

} // namespace quillfern
