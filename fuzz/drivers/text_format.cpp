// Marked-up text, as help pages, mission texts and message logs give it to
// the GUI's text formatter, and cursor values of style files. The first two
// bytes choose the wrap width and where the text is split into two added
// pieces. Laying out keeps its books (the lines hold exactly the text given,
// every line takes something, the height is the sum of the lines'), and
// drawing at any scroll stays inside the target.
#include <cstring>

#include "fuzz/support/fuzz_driver.h"
#include "fuzz/support/gui_font.h"
#include "morvane/display/cursor.h"
#include "morvane/display/draw_context.h"
#include "morvane/gui/text_format.h"
#include "morvane/image/image_32.h"
#include "morvane/style/style_manager.h"
#include "tools/gui_data.h"

namespace fuzz_text_format {

void run(const uint8_t* data, size_t size) {
    if (size < 2 || size > (1u << 16)) return;
    const char* text = reinterpret_cast<const char*>(data + 2);
    const uint32_t length = uint32_t(size - 2);
    const uint32_t split = length == 0 ? 0 : data[1] % (length + 1);

    TextFormat format;
    format.setFont(fuzzConsoleFont());
    format.wrapWidth = 3u + data[0] * 2u;
    format.clear();
    format.addText(text, split);
    format.addText(text + split, length - split);

    std::string joined;
    int32_t height = 0;
    for (const TextLine& l : format.lines) {
        if (format.wrapWidth >= 5) FUZZ_CHECK(l.text.length() > 0);
        FUZZ_CHECK(l.width >= 0 && l.width <= int32_t(format.wrapWidth));
        FUZZ_CHECK(l.height >= 0);
        joined.append(l.text.c_str(), l.text.length());
        height += l.height + int32_t(l.state.lineSpacing());
    }
    FUZZ_CHECK(height == format.totalHeight);
    // A NUL ends each piece of text.
    const std::string given = std::string(text, strnlen(text, split)) +
                              std::string(text + split, strnlen(text + split, length - split));
    if (format.wrapWidth >= 5) FUZZ_CHECK(joined == given);

    RefPtr<Image32> target(Image32::create(64, 48));
    RectList clip;
    clip.add(Rect{0, 0, 64, 48});
    DrawContext dc(target.get(), clip, Point{-3, -5});
    for (int32_t scroll : {0, 7, format.totalHeight / 2, format.totalHeight})
        format.drawScrolled(dc, Point{2, 1}, scroll, 48);

    RefPtr<Cursor> cursor(readCursor(stringOf(std::string(reinterpret_cast<const char*>(data), size))));
    FUZZ_CHECK(!cursor);  // no picture can load here
}

std::vector<std::string> seeds() {
    return {"\x60\x10" + gui_data::helpText(2),
            std::string("\x05\x03") + "<Jj>aaa bbb ccc ddd\n<Jr>~Yes ~~no\t<tabwidth:0>x\ty<rgb:300,0,0>z",
            std::string("\x00\x00") + "<<b+> a<b <img:gui/misc/file.zar> <L:-2><D:1e9><col:-65536>~",
            std::string("\x20\x01") + "Cursor(\"gui/cursors/normal\", Point(3, 4))"};
}

}  // namespace fuzz_text_format
