/*
 * Fetches a named picture from the shared image cache; an empty name gives an empty pointer.
 */
#include "morvane/gui/gui_image.h"

#include "morvane/format/format_manager.h"

RefPtr<ImageZAR> cachedGuiImage(const String& name) {
    if (name.isEmpty()) return RefPtr<ImageZAR>();
    return RefPtr<ImageZAR>(imageFormatManager.getImage(name));
}
