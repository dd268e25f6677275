/*
 * Cuts the console font from its sheet on the first call, as a paletted picture plus a separate
 * alpha picture, and gives later calls the same object.
 */
#include "fuzz/support/gui_font.h"

#include "morvane/font/font_manager.h"
#include "morvane/image/image_32.h"
#include "morvane/image/image_8gray.h"
#include "morvane/image/image_8pal.h"
#include "tools/gui_data.h"

Font* fuzzConsoleFont() {
    static AntiFont* font = [] {
        RefPtr<Image32> sheet = gui_data::fontSheet(gui_data::font("font_console"));
        RefPtr<Image8Pal> paletted(sheet->quantize(true));
        RefPtr<Image8Gray> alpha(sheet->createAlpha());
        return new AntiFont("font_console", "console.tga", paletted.get(), alpha.get(), false);
    }();
    return font;
}
